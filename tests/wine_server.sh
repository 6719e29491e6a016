#!/bin/sh
# One Wine server for a prefix (WINEPREFIX) from the first start of a test run to the last.
#
#   sh tests/wine_server.sh start SERVER LOG [COMMAND...]
#   sh tests/wine_server.sh stop SERVER
#
# start: the prefix's server started to stay (-p) until stop, then COMMAND, which brings
# up the prefix and Wine's own processes in it (wineboot --init, or the arm64 loader's),
# its output in LOG, shown if it fails. stop: the server ended, and Wine's processes with
# it. SERVER is the wineserver program that the prefix's Wine starts.
#
# A server that a Wine start launches itself ends as soon as no program of the prefix
# runs (Debian's wineserver wrapper passes -p0; Wine's default waits 3 seconds), first
# telling Wine's own processes (services, winedevice, ...) to leave and killing what still
# runs 2 seconds later: a start in that window is killed with status 1 having printed
# nothing, and one that connects as the socket closes exits 1 with "Connection reset by
# peer". And a start with no server finds no Wine processes running and starts them, with
# its own standard error, on which they later report their own crashes at the server's
# shutdown ("Unhandled page fault ... starting debugger") while the exe exits 0. One
# server that stays, and Wine's processes started here, on LOG, take both away.
set -eu

action=$1
server=$2
case $action in
start)
    log=$3
    shift 3
    # The server would refuse a prefix folder that is not there yet.
    mkdir -p "$WINEPREFIX"
    # A server left by a run that ended before its stop: a second one for the prefix
    # would exit 2.
    "$server" -k > /dev/null 2>&1 || true
    # Detached from the caller's output, which it and Wine's processes would hold open
    # for as long as they run: CTest waits for a test's output to close.
    "$server" -p < /dev/null > /dev/null 2>&1
    if [ $# -gt 0 ] && ! "$@" < /dev/null > "$log" 2>&1; then
        cat "$log" >&2
        "$server" -k > /dev/null 2>&1 || true
        echo "$* failed" >&2
        exit 1
    fi
    ;;
stop)
    # None running is stopped already.
    "$server" -k > /dev/null 2>&1 || true
    ;;
*)
    echo "usage: sh tests/wine_server.sh start SERVER LOG [COMMAND...] | stop SERVER" >&2
    exit 2
    ;;
esac
