# Helpers shared by every subsystem: one library per folder, tests with labels.

function(quelmor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
  if(QUELMOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# quelmor_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Creates the static library quelmor_<name>; its folder's parent is the include root,
# so code includes "common/cipher.h", "store/dataintf.h" and so on.
function(quelmor_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(quelmor_${name} STATIC ${ARG_SOURCES})
  add_library(quelmor::${name} ALIAS quelmor_${name})
  get_filename_component(include_root "${CMAKE_CURRENT_SOURCE_DIR}/.." ABSOLUTE)
  target_include_directories(quelmor_${name} PUBLIC "${include_root}")
  target_link_libraries(quelmor_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  quelmor_warnings(quelmor_${name})
endfunction()

# quelmor_test(<name> SOURCES ... LIBS ... LABELS unit|gui|service|pg [TIMEOUT s])
# Every test runs with the offscreen platform, a fixed locale and its own HOME and
# XDG folders, so that no test reads a developer's settings or keyring.
function(quelmor_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  quelmor_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(home "${CMAKE_BINARY_DIR}/testhome/${name}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/runtime;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox")
  # each test's own folders; XDG_RUNTIME_DIR must be private to its owner
  file(MAKE_DIRECTORY "${home}/config" "${home}/data" "${home}/cache" "${home}/runtime")
  file(CHMOD "${home}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# quelmor_bench(<name> SOURCES ... LIBS ...): a benchmark program, run by hand or with
# ctest -L bench (never in the default test run).
function(quelmor_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  quelmor_warnings(${name})
  if(QUELMOR_BUILD_TESTS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS bench ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8")
  endif()
endfunction()
