# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# shellcheck shell=dash
# The one place that says how a Windows program of this project runs under
# wine: which mingw runtime DLLs it loads, which prefix it runs in and how
# that prefix is made, and its environment. Sourced (by sh or bash) by
# scripts/windows-deps.sh and by the wine-run.sh that cmake/WineEmulator.cmake
# makes from cmake/wine-run.sh.in in a Windows build directory.

# The runtime DLLs a program of the mingw-w64 compilers loads: the C++ library,
# libgcc (i686: libgcc_s_dw2-1, DWARF unwinding; x86_64: libgcc_s_seh-1) and
# the threads library.
REMOTEFETCHER_MINGW_DLLS="libstdc++-6.dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll"

# mingw_runtime_dlls COMPILER: the paths of those DLLs that COMPILER has.
mingw_runtime_dlls() {
    local dll path
    for dll in $REMOTEFETCHER_MINGW_DLLS; do
        path=$("$1" -print-file-name="$dll") || return 1
        # Without the file, the compiler prints the bare name.
        case $path in /*) [ -f "$path" ] && echo "$path" ;; esac
    done
    return 0
}

# wine_prefixes PREFIX [COUNT]: makes the wine prefix PREFIX once (a 64-bit
# one, which runs 32- and 64-bit programs alike) with the test CA of
# $REMOTEFETCHER_TOP/tests/certs in its machine ROOT store, and with COUNT > 1
# the copies PREFIX-1 ... PREFIX-<COUNT - 1>, each for a wineserver of its own
# (hard links for the files wine only reads, copies of the registry, which it
# writes). Made on first use, so a build that runs no program has none; a lock
# keeps programs started together from making them twice.
wine_prefixes() {
    local base=$1 count=${2:-1} i
    [ -f "$base/.testca" ] && { [ "$count" -le 1 ] || [ -f "$base-$((count - 1))/.testca" ]; } && return 0
    mkdir -p "$(dirname "$base")" || return 1
    (
        flock 9 || exit 1
        if [ ! -f "$base/system.reg" ]; then
            echo "Making the wine prefix $base" >&2
            rm -rf "$base"
            WINEPREFIX=$base WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY="" \
                wineboot -i >/dev/null 2>&1
            WINEPREFIX=$base wineserver -w
            [ -f "$base/system.reg" ] || { echo "wineboot could not make $base" >&2; exit 1; }
        fi
        # Schannel checks chains against the system's stores only, and the
        # HTTPS rows' servers present certificates the test CA issued; wine's
        # certutil is a stub that adds nothing, so the CA goes into the
        # registry in the form Windows keeps it. Copies made before lack it.
        if [ ! -f "$base/.testca" ]; then
            python3 "${REMOTEFETCHER_TOP:?}/tests/fixture/winrootstore.py" "$REMOTEFETCHER_TOP/tests/certs/ca.pem" \
                "$base/testca.reg" &&
                WINEPREFIX=$base WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY="" \
                    wine regedit /S "Z:$base/testca.reg" >/dev/null 2>&1 &&
                WINEPREFIX=$base wineserver -w || { echo "could not add the test CA to $base" >&2; exit 1; }
            rm -rf "$base"-[0-9]*
            touch "$base/.testca"
        fi
        i=1
        while [ "$i" -lt "$count" ]; do
            if [ ! -f "$base-$i/.testca" ]; then
                # The registry on disk is whole once the prefix's wineserver has ended.
                WINEPREFIX=$base wineserver -w
                rm -rf "$base-$i.new" && cp -al "$base" "$base-$i.new" || exit 1
                for reg in "$base"/*.reg; do
                    rm -f "$base-$i.new/${reg##*/}" && cp -p "$reg" "$base-$i.new/" || exit 1
                done
                rm -rf "$base-$i" && mv "$base-$i.new" "$base-$i" || exit 1
            fi
            i=$((i + 1))
        done
    ) 9>"$base.lock"
}

# wine_resident_build COMPILER OUT: builds the resident of wine_resident,
# tests/fixture/wineresident.cpp, with the mingw COMPILER into OUT.
wine_resident_build() {
    "$1" -O2 -Wall -Wextra -Werror -static -o "$2" "${REMOTEFETCHER_TOP:?}/tests/fixture/wineresident.cpp"
}

# wine_resident PROGRAM OWNER: makes sure that a resident, PROGRAM (made by
# wine_resident_build), holds the desktop of the prefix wine_env
# set, and with it the prefix's wineserver and services, until the process
# OWNER has ended. Wine's daemons (the wineserver, services.exe and the
# services it starts, explorer.exe for the desktop) keep the standard error of
# the program that started them, and live while any program of the prefix
# does: the CTest entry of that program would not end (CTest reads its output
# to the end) before the last program of the prefix had. And programs that
# start together while the desktop starts race its start-up. So the resident
# starts them, alone (under a lock, which also keeps programs started
# together from starting two residents), with its standard streams away from
# the caller's and outside the caller's process tree (CTest ends a timed-out
# entry's tree; its standard error and theirs go to PREFIX.resident.log), and
# without winemenubuilder, which would start the desktop alongside it on a
# prefix's first start.
wine_resident() {
    local program=$1 owner=$2
    (
        flock 8 || exit 1
        # A new prefix has had no resident yet: no file to read.
        pid="" pidOwner=""
        [ -f "$WINEPREFIX.resident" ] && read -r pid pidOwner <"$WINEPREFIX.resident"
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            # Once its owner has ended it is about to end, but it holds the
            # desktop while the next one starts.
            kill -0 "$pidOwner" 2>/dev/null && exit 0
        else
            # The prefix's last programs may have just ended: a program that
            # comes while the desktop closes can join the closing desktop,
            # and the next one starts another.
            wineserver -w
        fi
        dir=$(mktemp -d) && mkfifo "$dir/ready" || exit 1
        (
            (while kill -0 "$owner" 2>/dev/null; do sleep 1; done) |
                WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" wine "$program" >"$dir/ready" &
            echo "$! $owner" >"$WINEPREFIX.resident"
        ) </dev/null >/dev/null 2>"$WINEPREFIX.resident.log" 8>&-
        read -r line <"$dir/ready"
        rm -rf "$dir"
        [ "$line" = ready ] && exit 0
        echo "No resident in the wine prefix $WINEPREFIX:" >&2
        cat "$WINEPREFIX.resident.log" >&2
        exit 1
    ) 8>"$WINEPREFIX.resident.lock"
}

# wine_env PREFIX [PATH...]: the environment a program runs in under wine: the
# prefix, no debug channels (unless WINEDEBUG is set), no .NET or HTML engine
# to install, no display, Qt's messages on standard error (without a console,
# Windows Qt sends them to the debugger), and the DLLs found in the
# directories given (or the directories of the files given) through WINEPATH.
wine_env() {
    local dir
    WINEPREFIX=$1
    shift
    WINEPATH=""
    for dir in "$@"; do
        [ -f "$dir" ] && dir=$(dirname "$dir")
        # Wine's drive Z: is the Unix root.
        WINEPATH="${WINEPATH}Z:$dir;"
    done
    WINEDEBUG=${WINEDEBUG:--all}
    WINEDLLOVERRIDES="mscoree,mshtml="
    WINEQT_FORCE_STDERR_LOGGING=1
    export WINEPREFIX WINEPATH WINEDEBUG WINEDLLOVERRIDES WINEQT_FORCE_STDERR_LOGGING
    unset DISPLAY WAYLAND_DISPLAY
}
