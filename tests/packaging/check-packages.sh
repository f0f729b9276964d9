#!/bin/sh
# Checks of the two Debian packages, one step per call:
#   check-packages.sh build|lintian|contents|desktop|systemd|manpages BUILD_DIR OUT_DIR
# "build" runs cpack on the build folder and unpacks both packages below OUT_DIR; the other
# steps read what it left there. Exits non-zero with a message on the first failure.
set -eu
step=$1
build=$2
out=$3
client_deb() { ls "$out"/quelmor_*.deb; }
service_deb() { ls "$out"/quelmor-service_*.deb; }
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$step" in
build)
  rm -rf "$out"
  mkdir -p "$out"
  cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; fail "cpack"; }
  for deb in "$(client_deb)" "$(service_deb)"; do
    name=$(dpkg-deb --field "$deb" Package)
    dpkg-deb --extract "$deb" "$out/root-$name"
    dpkg-deb --contents "$deb" >"$out/contents-$name.txt"
    echo "$name: $(du -k "$deb" | cut -f1) KiB; Depends: $(dpkg-deb --field "$deb" Depends)"
  done
  ;;

lintian)
  # errors fail; warnings are printed for the reader
  lintian --fail-on error --display-level '>=warning' "$(client_deb)" "$(service_deb)"
  ;;

contents)
  expect() {
    grep -q -- " \./$2\$" "$out/contents-$1.txt" || fail "$1 lacks /$2"
  }
  expect quelmor usr/bin/quelmor
  expect quelmor usr/share/applications/com.brenvikquelmor.Quelmor.desktop
  expect quelmor usr/share/metainfo/com.brenvikquelmor.Quelmor.metainfo.xml
  expect quelmor usr/share/man/man1/quelmor.1.gz
  expect quelmor usr/share/icons/hicolor/scalable/apps/quelmor.svg
  for size in 16 22 24 32 48 64 128 256; do
    icon=usr/share/icons/hicolor/${size}x${size}/apps/quelmor.png
    expect quelmor "$icon"
    file "$out/root-quelmor/$icon" | grep -q "PNG image data, $size x $size" ||
      fail "$icon is not a $size x $size PNG"
  done
  expect quelmor-service usr/bin/quelmor-service
  expect quelmor-service lib/systemd/system/quelmor-service.service
  expect quelmor-service etc/quelmor-service.conf
  expect quelmor-service usr/share/man/man8/quelmor-service.8.gz
  dpkg-deb --info "$(service_deb)" conffiles | grep -qx /etc/quelmor-service.conf ||
    fail "/etc/quelmor-service.conf is not a conffile"
  # the client keeps nothing but its program below /usr/bin; no test or library files
  # (the one library is the web page window, which the client loads when a page first opens)
  grep -q "/quelmor/libquelmor_webpage\.so$" "$out/contents-quelmor.txt" || fail "client lacks its web page library"
  if grep -E '\.(a|h|so)$|tst_|bench_' "$out"/contents-*.txt | grep -v '/quelmor/libquelmor_webpage\.so$'; then
    fail "stray build files"
  fi
  # each package names what it loads as plugins or reads as data, besides its libraries
  dpkg-deb --field "$(client_deb)" Depends | grep -q 'fonts-noto-cjk' || fail "client without fonts"
  dpkg-deb --field "$(client_deb)" Depends | grep -q 'libqt6webenginewidgets6' ||
    fail "client without its web engine"
  dpkg-deb --field "$(client_deb)" Depends | grep -q 'libqt6keychain1' ||
    fail "client without its keyring library"
  dpkg-deb --field "$(service_deb)" Depends | grep -q 'libqt6sql6-sqlite' ||
    fail "service without its SQLite driver"
  ;;

desktop)
  root="$out/root-quelmor"
  desktop-file-validate "$root/usr/share/applications/com.brenvikquelmor.Quelmor.desktop"
  appstreamcli validate --no-net "$root/usr/share/metainfo/com.brenvikquelmor.Quelmor.metainfo.xml"
  ;;

systemd)
  if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "systemd-analyze is not available: the unit's checks are skipped"
    exit 0
  fi
  # The packaged unit, starting the packaged program where it was unpacked, and its man page
  # found there: verify checks both.
  root="$out/root-quelmor-service"
  mkdir -p "$out/unit"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" \
    "$root/lib/systemd/system/quelmor-service.service" >"$out/unit/quelmor-service.service"
  MANPATH="$root/usr/share/man:" systemd-analyze verify "$out/unit/quelmor-service.service" \
    >"$out/verify.log" 2>&1 || { cat "$out/verify.log" >&2; fail "systemd-analyze verify"; }
  if [ -s "$out/verify.log" ]; then cat "$out/verify.log" >&2; fail "systemd-analyze verify complained"; fi
  # exposure from 0.0 (locked down) to 10.0 (unprotected); the unit must stay below 1.5
  systemd-analyze security --offline=yes --threshold=15 "$out/unit/quelmor-service.service" \
    >"$out/security.log" 2>&1 || { cat "$out/security.log" >&2; fail "systemd-analyze security"; }
  tail -n 1 "$out/security.log"
  ;;

manpages)
  for page in "$out/root-quelmor/usr/share/man/man1/quelmor.1.gz" \
              "$out/root-quelmor-service/usr/share/man/man8/quelmor-service.8.gz"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
  # every option of the service's --help is described in its man page
  page=$(gzip -dc "$out/root-quelmor-service/usr/share/man/man8/quelmor-service.8.gz" | sed 's/\\-/-/g')
  for option in $("$build/server/quelmor-service" --config /dev/null --help |
                  grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    echo "$page" | grep -q -- "$option" || fail "quelmor-service(8) does not describe $option"
  done
  ;;

*)
  fail "unknown step $step"
  ;;
esac
