# Install rules and the two Debian packages built from one build:
#   quelmor          the client: program, desktop entry, icons, AppStream metainfo, man page
#   quelmor-service  the service: program, man page, systemd unit, /etc configuration
# `cmake --build build --target package` writes both .deb files into the build folder.
# Runtime libraries come from the binaries (dpkg-shlibdeps); only what is loaded as a plugin
# or read as data is named by hand. The packages always use Debian's layout below /usr,
# whatever CMAKE_INSTALL_PREFIX a build folder was configured with.

set(QUELMOR_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(QUELMOR_PACKAGING_OUT "${PROJECT_BINARY_DIR}/packaging")
set(QUELMOR_PACKAGE_PREFIX /usr)

find_program(QUELMOR_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QUELMOR_GZIP gzip REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_get_variable(QUELMOR_SYSTEMD_UNIT_DIR systemd systemdsystemunitdir)
if(NOT QUELMOR_SYSTEMD_UNIT_DIR)
  set(QUELMOR_SYSTEMD_UNIT_DIR /lib/systemd/system)
endif()

set(QUELMOR_GENERATED_FILES)

# The installed programs resolve every symbol at start and keep their relocations read-only.
foreach(program quelmor quelmor-service)
  target_link_options(${program} PRIVATE LINKER:-z,relro LINKER:-z,now)
endforeach()

# quelmor_gzip(<source> <target>): a reproducible gzip -9n copy (man pages, changelogs).
function(quelmor_gzip source target)
  add_custom_command(OUTPUT "${target}"
    COMMAND "${QUELMOR_GZIP}" -9nc "${source}" > "${target}"
    DEPENDS "${source}" VERBATIM)
  set(QUELMOR_GENERATED_FILES ${QUELMOR_GENERATED_FILES} "${target}" PARENT_SCOPE)
endfunction()

# --- the client ---------------------------------------------------------------------------
set(QUELMOR_APP_ID com.brenvikquelmor.Quelmor)
install(TARGETS quelmor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(FILES "${QUELMOR_PACKAGING_DIR}/client/${QUELMOR_APP_ID}.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
configure_file("${QUELMOR_PACKAGING_DIR}/client/${QUELMOR_APP_ID}.metainfo.xml"
  "${QUELMOR_PACKAGING_OUT}/${QUELMOR_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${QUELMOR_PACKAGING_OUT}/${QUELMOR_APP_ID}.metainfo.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT client)

# The program's own logo, drawn at the hicolor theme's usual sizes, and as it is.
set(QUELMOR_LOGO "${PROJECT_SOURCE_DIR}/src/shell/icons/logo.svg")
foreach(size 16 22 24 32 48 64 128 256)
  set(icon "${QUELMOR_PACKAGING_OUT}/icons/${size}x${size}/apps/quelmor.png")
  add_custom_command(OUTPUT "${icon}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${QUELMOR_PACKAGING_OUT}/icons/${size}x${size}/apps"
    COMMAND "${QUELMOR_RSVG_CONVERT}" --width ${size} --height ${size} --output "${icon}" "${QUELMOR_LOGO}"
    DEPENDS "${QUELMOR_LOGO}" VERBATIM)
  list(APPEND QUELMOR_GENERATED_FILES "${icon}")
  install(FILES "${icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    COMPONENT client)
endforeach()
install(FILES "${QUELMOR_LOGO}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME quelmor.svg COMPONENT client)

# --- the service --------------------------------------------------------------------------
install(TARGETS quelmor-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT service)
set(QUELMOR_SERVICE_PROGRAM "${QUELMOR_PACKAGE_PREFIX}/${CMAKE_INSTALL_BINDIR}/quelmor-service")
configure_file("${QUELMOR_PACKAGING_DIR}/service/quelmor-service.service.in"
  "${QUELMOR_PACKAGING_OUT}/quelmor-service.service" @ONLY)
install(FILES "${QUELMOR_PACKAGING_OUT}/quelmor-service.service"
  DESTINATION "${QUELMOR_SYSTEMD_UNIT_DIR}" COMPONENT service)
configure_file("${QUELMOR_PACKAGING_DIR}/service/quelmor-service.conf.in"
  "${QUELMOR_PACKAGING_OUT}/quelmor-service.conf" COPYONLY)
get_filename_component(config_dir "${QUELMOR_SERVICE_CONFIG}" DIRECTORY)
get_filename_component(config_name "${QUELMOR_SERVICE_CONFIG}" NAME)
install(FILES "${QUELMOR_PACKAGING_OUT}/quelmor-service.conf"
  DESTINATION "${config_dir}" RENAME "${config_name}" COMPONENT service)

# --- both: man pages, copyright, changelog -------------------------------------------------
foreach(page client/quelmor.1 service/quelmor-service.8)
  get_filename_component(name "${page}" NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section "${name}")
  string(REGEX MATCH "^[a-z]+" component "${page}")
  quelmor_gzip("${QUELMOR_PACKAGING_DIR}/${page}" "${QUELMOR_PACKAGING_OUT}/man/${name}.gz")
  install(FILES "${QUELMOR_PACKAGING_OUT}/man/${name}.gz"
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()
foreach(pair client:quelmor service:quelmor-service)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 component)
  list(GET pair 1 PACKAGE)
  configure_file("${QUELMOR_PACKAGING_DIR}/doc/changelog.in"
    "${QUELMOR_PACKAGING_OUT}/doc/${PACKAGE}/changelog" @ONLY)
  quelmor_gzip("${QUELMOR_PACKAGING_OUT}/doc/${PACKAGE}/changelog"
    "${QUELMOR_PACKAGING_OUT}/doc/${PACKAGE}/changelog.gz")
  install(FILES "${QUELMOR_PACKAGING_OUT}/doc/${PACKAGE}/changelog.gz"
    "${QUELMOR_PACKAGING_DIR}/doc/copyright"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PACKAGE} COMPONENT ${component})
endforeach()

add_custom_target(quelmor_packaging_files ALL DEPENDS ${QUELMOR_GENERATED_FILES})

# --- CPack ---------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelmor)
set(CPACK_PACKAGE_VENDOR BrenvikQuelmor)
set(CPACK_PACKAGE_CONTACT "BrenvikQuelmor developers <packages@brenvikquelmor.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "${QUELMOR_PACKAGE_PREFIX}")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME quelmor)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
# Loaded at run time, so not seen by dpkg-shlibdeps: the screen and SVG plugins, the local
# database's driver, the Chinese fonts the windows and printouts are laid out with (the
# printouts' 宋体 and 楷体 are the AR PL faces), and Qt's own texts in Chinese.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
  "qt6-qpa-plugins, libqt6svg6, libqt6sql6-sqlite, fonts-noto-cjk, fonts-arphic-uming, fonts-arphic-ukai, qt6-translations-l10n")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
  "purchases, sales, stock and cash of a small shop
BrenvikQuelmor keeps a small shop's goods, customers, suppliers and
accounts, its purchase and sale bills with the stock they move, and its
income and expenses. Every computer of the business sees the same data:
the program keeps a local copy in step with the business's
quelmor-service.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME quelmor-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite")
# The PostgreSQL driver, for a business whose store outgrows one machine.
set(CPACK_DEBIAN_SERVICE_PACKAGE_RECOMMENDS "libqt6sql6-psql")
configure_file("${QUELMOR_PACKAGING_DIR}/service/conffiles.in"
  "${QUELMOR_PACKAGING_OUT}/service/conffiles" @ONLY)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
  "${QUELMOR_PACKAGING_OUT}/service/conffiles"
  "${QUELMOR_PACKAGING_DIR}/service/postinst"
  "${QUELMOR_PACKAGING_DIR}/service/prerm"
  "${QUELMOR_PACKAGING_DIR}/service/postrm")
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
  "service that keeps the BrenvikQuelmor clients of a business in step
quelmor-service stores every unit's goods, customers, accounts, bills
and stock on a SQLite file or on PostgreSQL, issues bill numbers and
serves the BrenvikQuelmor clients over HTTP. The package runs it as a
hardened systemd service under a system user of its own.")

include(CPack)
