#!/bin/sh
# Starts or stops the one wineserver that a test run shares. A persistent
# server makes each Windows process start in ~50 ms instead of ~2.5 s.
#   wine-session.sh start|stop PREFIX LOCPATH
set -eu
# Every process of the session runs without address-space randomisation,
# as cmake/wine-run.sh.in explains; the personality is inherited by all
# that this starts, the wineserver and the desktop included.
if [ -z "${TAVRO_NO_ASLR:-}" ]; then
  TAVRO_NO_ASLR=1 exec setarch "$(uname -m)" -R "$0" "$@"
fi
action=$1 prefix=$2 locpath=$3
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export TZ=Europe/Moscow LOCPATH="$locpath" LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8
case "$action" in
  start)
    # The Russian locale the tests run under, and a Western one (ANSI code
    # page 1252) for the tests that must not depend on it. Both test phases
    # start their sessions at once and share the locale: each is made aside
    # and renamed into place, so no program ever reads a half-written one.
    for locale in ru_RU en_US; do
      if [ ! -f "$locpath/$locale.UTF-8/LC_CTYPE" ]; then
        mkdir -p "$locpath"
        aside=$(mktemp -d "$locpath/.$locale.XXXXXX")
        chmod 755 "$aside"
        localedef -i $locale -f UTF-8 "$aside" 2>/dev/null || true
        # The rename fails when the other session was first: its copy stays.
        [ -f "$aside/LC_CTYPE" ] && mv -T "$aside" "$locpath/$locale.UTF-8" 2>/dev/null || true
        rm -rf "$aside"
        [ -f "$locpath/$locale.UTF-8/LC_CTYPE" ]
      fi
    done
    mkdir -p "$prefix"
    # The server and the processes wineboot leaves behind outlive this
    # script: none of them may hold CTest's output pipes open.
    # -p fails when a server of this prefix is already running: that is fine.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    # wineboot writes the registry only when the server saves it, so a marker
    # of our own says that the prefix is complete.
    if [ ! -f "$prefix/.tavro-ready" ]; then
      wineboot -i </dev/null >/dev/null 2>&1
      touch "$prefix/.tavro-ready"
      # wineboot under a persistent server leaves a second services.exe,
      # which restarts winedevice.exe every few seconds and makes every
      # later program slow to start: begin the session on a fresh server.
      wineserver -k 2>/dev/null || true
      wineserver -w 2>/dev/null || true
      wineserver -p </dev/null >/dev/null 2>&1 || true
    fi
    # The first program of a server session starts Wine's services; they
    # inherit that program's output, so they must be born here, on /dev/null,
    # not in the first test, whose pipe CTest would then wait on forever.
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    # The first 64-bit program of a session has once failed to start under
    # load ("ShellExecuteEx failed"); start one here too, so both halves of
    # the prefix are up before any test runs.
    cmd64=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/cmd.exe
    [ ! -f "$cmd64" ] || wine "$cmd64" /c exit </dev/null >/dev/null 2>&1 || true
    # The first program that needs a window (COM's apartment window: cscript,
    # regsvr32, the server's tests) starts the desktop, explorer.exe
    # /desktop, which inherits that program's standard error and lives while
    # any program of the session runs: a harness reading that pipe to its end
    # would wait for its own time-out. So the desktop is born here, on
    # /dev/null, and a keeper holds it for the whole session: cmd waiting on
    # a FIFO it holds open for writing too, so the read never ends. stop
    # ends both with the server.
    keeper="$prefix/.tavro-desktop-keeper"
    if [ ! -f "$keeper.pid" ] || ! kill -0 "$(cat "$keeper.pid")" 2>/dev/null; then
      rm -f "$keeper"
      mkfifo "$keeper"
      setsid wine cmd.exe /c "set /p keep=" <>"$keeper" >/dev/null 2>&1 &
      echo $! >"$keeper.pid"
    fi
    wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    keeper="$prefix/.tavro-desktop-keeper"
    [ ! -f "$keeper.pid" ] || kill "$(cat "$keeper.pid")" 2>/dev/null || true
    rm -f "$keeper" "$keeper.pid"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    ;;
  *) echo "usage: $0 start|stop PREFIX LOCPATH" >&2; exit 2 ;;
esac
