#!/usr/bin/env bash
# Runs the client against a development hub on 127.0.0.1: a development hub that already answers
# on the port is used, otherwise tarnel-devhub is started there for the client's lifetime. Its data
# stays in the user's data folder, so the next run finds the same office.
#
#   devhub/run-with-client.sh [--port N] [--fresh] DEVHUB_PROGRAM CLIENT_PROGRAM [ARGUMENTS...]
#   devhub/run-with-client.sh [--port N] [--fresh] --check
#
#   --port N   the hub's port: default $TARNEL_DEV_PORT, else 8080
#   --fresh    a hub of its own on a new demo office: its data folder is emptied first
#   --check    only says whether the run could use the port, and stops
set -euo pipefail

usage() {
  sed -n 's/^#   //p' "$0" >&2
  exit 2
}

readonly address=127.0.0.1
port=${TARNEL_DEV_PORT:-8080}
fresh=0
check=0
while [ $# -gt 0 ]; do
  case $1 in
    --port) [ $# -ge 2 ] || usage; port=$2; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    --fresh) fresh=1; shift ;;
    --check) check=1; shift ;;
    *) break ;;
  esac
done
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "the port must be a number from 1 to 65535, not '$port'" >&2
  exit 2
fi
[ "$check" -eq 1 ] || [ $# -ge 2 ] || usage

# Where tarnel-devhub keeps its data by default: tarnel-devhub in the user's data folder.
case ${XDG_DATA_HOME:-} in
  /*) data_dir=$XDG_DATA_HOME/tarnel-devhub ;;
  *) data_dir=$HOME/.local/share/tarnel-devhub ;;
esac

# Whether anything accepts connections on the port.
listening() {
  timeout 2 bash -c 'exec 3<>"/dev/tcp/$1/$2"' _ "$address" "$1" 2>/dev/null
}

# Whether a development hub answers on the port: GET /api/health through bash's /dev/tcp, so that
# no HTTP tool is needed; the answer names the hub.
devhub_answers() {
  local reply
  reply=$(timeout 3 bash -c '
    exec 3<>"/dev/tcp/$1/$2" || exit 1
    printf "GET /api/health HTTP/1.1\r\nHost: %s:%s\r\nConnection: close\r\n\r\n" "$1" "$2" >&3
    cat <&3' _ "$address" "$1" 2>/dev/null) || return 1
  [[ $reply == *'"name":"Tarnel development hub"'* ]]
}

# A port to suggest in place of the asked one: one that nothing listens on now.
free_port() {
  local candidate
  for candidate in 8080 8181 8282 8383 8484 8585 8686 8787 8888 8989 \
    $(seq "$((port + 1))" "$((port > 65435 ? 65535 : port + 100))"); do
    if [ "$candidate" != "$port" ] && ! listening "$candidate"; then
      echo "$candidate"
      return
    fi
  done
}

port_taken() {
  local other
  other=$(free_port)
  if [ -n "$other" ]; then
    echo "port $port is in use by another program; try --port $other" >&2
  else
    echo "port $port is in use by another program; pick a free one with --port" >&2
  fi
  exit 1
}

attach=0
if devhub_answers "$port"; then
  if [ "$fresh" -eq 1 ]; then
    other=$(free_port)
    echo "a development hub already runs on port $port; stop it to start afresh there${other:+, or try --port $other --fresh}" >&2
    exit 1
  fi
  attach=1
elif listening "$port"; then
  port_taken
fi
[ "$check" -eq 0 ] || exit 0

hub_program=$1
shift

hub_pid=
stop_hub() {
  if [ -n "$hub_pid" ]; then
    kill "$hub_pid" 2>/dev/null || true
    wait "$hub_pid" 2>/dev/null || true
  fi
}
trap stop_hub EXIT

if [ "$attach" -eq 1 ]; then
  echo "A development hub already answers on $address:$port; the client uses it."
else
  if [ "$fresh" -eq 1 ]; then
    rm -rf -- "$data_dir"
    data_line="Starting afresh: the development hub keeps its data in $data_dir, emptied for a new demo office."
  else
    data_line="The development hub keeps its data in $data_dir (--fresh starts over with a new demo office)."
  fi
  # The hub's own lines about its data folder are left out: the line above says it once.
  "$hub_program" --listen "$address:$port" --data "$data_dir" --quiet \
    > >(sed -u -e '/^Seeding the demo office in /d' -e '/^Tarnel development hub, data in /d') &
  hub_pid=$!
  # A first start seeds the demo office, which takes a moment.
  for _ in $(seq 1 300); do
    devhub_answers "$port" && break
    if ! kill -0 "$hub_pid" 2>/dev/null; then
      hub_pid=
      # Another program may have taken the port meanwhile.
      listening "$port" && port_taken
      echo "The development hub did not start; its messages are above." >&2
      exit 1
    fi
    sleep 0.1
  done
  devhub_answers "$port" || { echo "The development hub does not answer on $address:$port." >&2; exit 1; }
  echo "$data_line"
fi

status=0
TARNEL_HUB_CANDIDATES="http://$address:$port" "$@" || status=$?
exit "$status"
