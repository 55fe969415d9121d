#!/usr/bin/env bash
# Makes a fresh Wine prefix for one test run and keeps its server alive
# (start), or ends the server (stop). The prefix is $WINEPREFIX.
set -euo pipefail
: "${WINEPREFIX:?}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
log="$WINEPREFIX.log"
case "${1:-}" in
start)
    # Wine's server and services outlive this script; they must not inherit
    # ctest's output pipe, or ctest waits for them.
    if ! (
        exec </dev/null >"$log" 2>&1
        wineserver -k || true
        rm -rf "$WINEPREFIX"
        wineboot -i
        wineserver -w
        wineserver -p
        wineboot  # starts the services again under the persistent server
    ); then
        cat "$log" >&2
        exit 1
    fi
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
