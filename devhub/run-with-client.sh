#!/usr/bin/env bash
# Runs the client against a development hub on 127.0.0.1:8080: a hub that already answers there
# is used, otherwise tarnel-devhub is started for the client's lifetime (its data stays in the
# user's data folder, so the next run finds the same office).
#
#   devhub/run-with-client.sh DEVHUB_PROGRAM CLIENT_PROGRAM [CLIENT_ARGUMENTS...]
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 DEVHUB_PROGRAM CLIENT_PROGRAM [CLIENT_ARGUMENTS...]" >&2
  exit 2
fi
hub_program=$1
shift
readonly address=127.0.0.1 port=8080

# GET /api/health through bash's /dev/tcp, so that no HTTP tool is needed.
hub_answers() {
  local reply
  reply=$(timeout 2 bash -c '
    exec 3<>"/dev/tcp/$1/$2" || exit 1
    printf "GET /api/health HTTP/1.1\r\nHost: %s:%s\r\nConnection: close\r\n\r\n" "$1" "$2" >&3
    cat <&3' _ "$address" "$port" 2>/dev/null) || return 1
  [[ $reply == *'"hubInitialized":true'* ]]
}

hub_pid=
stop_hub() {
  if [ -n "$hub_pid" ]; then
    kill "$hub_pid" 2>/dev/null || true
    wait "$hub_pid" 2>/dev/null || true
  fi
}
trap stop_hub EXIT

if hub_answers; then
  echo "A hub already answers on $address:$port; the client uses it."
else
  "$hub_program" --listen "$address:$port" --quiet &
  hub_pid=$!
  # A first start seeds the demo office, which takes a moment.
  for _ in $(seq 1 300); do
    hub_answers && break
    if ! kill -0 "$hub_pid" 2>/dev/null; then
      hub_pid=
      echo "The development hub did not start (is port $port taken?)." >&2
      exit 1
    fi
    sleep 0.1
  done
  hub_answers || { echo "The development hub does not answer on $address:$port." >&2; exit 1; }
fi

status=0
TARNEL_HUB_CANDIDATES="http://$address:$port" "$@" || status=$?
exit "$status"
