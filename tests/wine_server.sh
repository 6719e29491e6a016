#!/bin/sh
# One Wine server for a prefix (WINEPREFIX) from the first start of a test run to the last.
#
#   sh tests/wine_server.sh start SERVER LOG COMMAND...
#   sh tests/wine_server.sh stop SERVER
#
# start: the prefix's server started to stay (-p) until stop, then COMMAND, which brings
# up the prefix and Wine's own processes in it (wineboot --init, or the arm64 loader's),
# its output in LOG, shown if it fails. stop: the server ended, and Wine's processes with
# it; a failure if none was running, since then it left during the run and the starts
# after it met what it is kept against. SERVER is the wineserver program that the
# prefix's Wine starts.
#
# A server that a Wine start launches itself leaves as soon as no program of the prefix
# runs (-p0, which Debian's wineserver wrapper passes, and the default of its manual),
# telling Wine's own processes (services, winedevice, ...) to leave and ending what still
# runs some 2 seconds later. The next start meets it on its way out: one that connects as
# the socket closes exits 1 having run nothing ("Connection reset by peer"), one whose
# server goes away under it exits 1 or 0, or dies by a signal, with nothing on either
# stream. And a start that finds no server brings up Wine's processes anew, with its own
# standard error, on which they write after the exe has ended (their own crashes at the
# server's shutdown, "Unhandled page fault ... starting debugger"). One server that stays,
# and Wine's processes brought up here with their output in LOG, take both away. It stays
# for one run at a time: a start stops a server that it finds, and a stop the one it
# started, under any other run's starts.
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
    if ! "$@" < /dev/null > "$log" 2>&1; then
        cat "$log" >&2
        "$server" -k > /dev/null 2>&1 || true
        echo "$* failed" >&2
        exit 1
    fi
    ;;
stop)
    "$server" -k > /dev/null 2>&1 || {
        echo "no Wine server was running for $WINEPREFIX: it had left before its stop" >&2
        exit 1
    }
    ;;
*)
    echo "usage: sh tests/wine_server.sh start SERVER LOG COMMAND... | stop SERVER" >&2
    exit 2
    ;;
esac
