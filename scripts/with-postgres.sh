#!/bin/sh
# Runs a command with a throw-away PostgreSQL cluster (temporary folder, free port,
# removed afterwards) and names it to the tests in QUELMOR_TEST_PG_URL.
# initdb refuses to run as root, so as root the cluster runs as the postgres user.
# Without PostgreSQL installed the command runs alone and the pg tests skip.
set -eu

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do bindir=$d; done
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "with-postgres: no PostgreSQL found; running without it" >&2
  exec "$@"
fi

dir=$(mktemp -d /tmp/quelmor-pg.XXXXXX)
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$dir"
  as_owner() { (cd "$dir" && runuser -u postgres -- "$@"); }
else
  as_owner() { (cd "$dir" && "$@"); }
fi

cleanup() {
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

as_owner "$bindir/initdb" -D "$dir/data" -U quelmor -A trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 || {
  cat "$dir/initdb.log" >&2
  exit 1
}

started=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$(( 20000 + ($$ * 7 + attempt * 977) % 30000 ))
  if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null 2>&1; then
    started=yes
    break
  fi
done
if [ -z "$started" ]; then
  echo "with-postgres: the cluster did not start" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
fi

export QUELMOR_TEST_PG_URL="postgresql://quelmor@127.0.0.1:$port/postgres"
set +e
"$@"
rc=$?
set -e
exit $rc
