# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash
# Sourced by scripts/test-windows and scripts/package-windows: what a Windows
# cross build needs from Debian's archive, and where things live under build/.

# The mingw-w64 compilers with posix threads (Qt needs std::thread) for both
# Windows architectures, wine (32- and 64-bit) for running the programs, and
# for building Qt from Debian's source packages: dpkg-dev (apt-get source),
# perl (Qt 5's configure), and Qt 6's host tools, which the Qt 6 cross build
# takes from the machine (QT_HOST_PATH).
# shellcheck disable=SC2034 # used by the scripts that source this file
WINDOWS_PACKAGES=(cmake make ninja-build g++ perl python3 dpkg-dev xz-utils
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    wine wine32:i386 wine64 qt6-base-dev qt6-base-dev-tools zip unzip patch)
# WINDOWS_ARCH chooses the target: i686 (32-bit, the default) or x86_64;
# WINDOWS_NAME is its name in build directories and zips (win32, win64).
WINDOWS_ARCH=${WINDOWS_ARCH:-i686}
WINDOWS_TRIPLET=$WINDOWS_ARCH-w64-mingw32
case $WINDOWS_ARCH in
i686) WINDOWS_NAME=win32 ;;
x86_64) WINDOWS_NAME=win64 ;;
*)
    echo "WINDOWS_ARCH must be i686 or x86_64, not $WINDOWS_ARCH" >&2
    return 1
    ;;
esac
# The Windows Qt builds take most of a cold run, so they live outside the
# clone, in a per-user cache that every clone on the machine shares.
WINDOWS_CACHE=${REMOTEFETCHER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/remotefetcher}/winqt

. "$(dirname "${BASH_SOURCE[0]}")/deps.sh"
REMOTEFETCHER_TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# windows_target <i686|x86_64>: everything here for that architecture.
windows_target() {
    WINDOWS_ARCH=$1
    # shellcheck source=scripts/windows-deps.sh
    . "${BASH_SOURCE[0]}"
}

# ensure_packages, after setting up i386 multiarch (wine32) and a deb-src
# entry (apt-get source); the package lists are read again when either is new.
ensure_windows_packages() {
    local sudo="" updated=0
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "Adding the i386 architecture (wine32)" >&2
        $sudo dpkg --add-architecture i386 || return 1
        updated=1
    fi
    ensure_deb_src || return 1
    [ -z "$DEB_SRC_ADDED" ] || updated=1
    if [ "$updated" = 1 ]; then
        $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq || return 1
    fi
    ensure_packages "$@"
}

# apt-get source needs a deb-src entry. When there is none, one is made from the
# machine's own first "deb" source (same archive, suites and key), so nothing
# comes from anywhere the machine does not already trust.
ensure_deb_src() {
    local sudo="" list=/etc/apt/sources.list.d/remotefetcher-deb-src.sources
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    DEB_SRC_ADDED=""
    if grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources; then
        return 0
    fi
    local stanza
    if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
        # deb822: the first stanza whose Types has "deb", with Types set to deb-src.
        stanza=$(awk 'BEGIN { RS = ""; ORS = "\n" }
            /(^|\n)Types:[^\n]*deb([ \n]|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print; exit }' \
            /etc/apt/sources.list.d/*.sources)
    fi
    if [ -z "$stanza" ] && [ -f /etc/apt/sources.list ]; then
        stanza=$(awk '$1 == "deb" { $1 = "deb-src"; print; exit }' /etc/apt/sources.list)
        list=/etc/apt/sources.list.d/remotefetcher-deb-src.list
    fi
    if [ -z "$stanza" ]; then
        echo "No apt source to derive a deb-src entry from" >&2
        return 1
    fi
    echo "Adding a deb-src entry ($list)" >&2
    printf '%s\n' "$stanza" | $sudo tee "$list" >/dev/null && DEB_SRC_ADDED=1
}

# The cross-built Qt of a variant, built once from Debian's source package and
# kept under $WINDOWS_CACHE/<triplet>/, in a directory named after the source
# version and a hash of the configure line, so a new Debian revision or another line builds
# anew and an unchanged one is reused. Prints the install prefix.
QT5_SOURCE=qtbase-opensource-src
QT6_SOURCE=qt6-base
QT5_CONFIGURE=(-xplatform win32-g++ -device-option CROSS_COMPILE="$WINDOWS_TRIPLET-" -release -opensource
    -confirm-license -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-gui -no-widgets
    -no-feature-sql -no-feature-xml -no-feature-concurrent -qt-zlib -qt-pcre -no-openssl -schannel -no-pch)
# Qt 6 for Windows uses the build machine's Qt 6 tools (moc, rcc), Debian's own.
QT6_HOST=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)/cmake")
QT6_CONFIGURE=(-G Ninja -DCMAKE_BUILD_TYPE=Release "${QT6_HOST[@]}"
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$WINDOWS_TRIPLET.cmake"
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF
    -DFEATURE_gui=OFF -DFEATURE_widgets=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_icu=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_zstd=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_brotli=OFF -DFEATURE_libproxy=OFF -DFEATURE_glib=OFF -DFEATURE_gssapi=OFF)

# The source version apt would fetch for $1 (a source package name).
source_version() {
    apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

# qt_prefix <5|6>: where that Qt goes (it may not exist yet).
qt_prefix() {
    local src version line
    if [ "$1" = 5 ]; then src=$QT5_SOURCE line="${QT5_CONFIGURE[*]}"; else src=$QT6_SOURCE line="${QT6_CONFIGURE[*]}"; fi
    version=$(source_version "$src")
    [ -n "$version" ] || return 1
    # Qt 6 is configured with the project's toolchain file: its text is part
    # of the key, the clone it lies in is not.
    [ "$1" = 5 ] || line="${line//$PWD\//} $(cat "cmake/toolchains/$WINDOWS_TRIPLET.cmake")"
    # So are the patches applied to the source: a patched Qt is another Qt.
    line+=" $(qt_patches "$1" | xargs -r cat)"
    echo "$WINDOWS_CACHE/$WINDOWS_TRIPLET/qt$1-${version//[:+~]/_}-$(printf '%s' "$line" | sha256sum | cut -c1-12)"
}

# The project's own patches to Qt <5|6> (scripts/winqt-patches/qt<N>-*.patch),
# in the order they apply; each one's header says why and what it measured.
qt_patches() {
    local f
    for f in "$(dirname "${BASH_SOURCE[0]}")/winqt-patches/qt$1-"*.patch; do
        [ -f "$f" ] && echo "$f"
    done
}

# Unpacks source package $1 (with Debian's patches) into $WINDOWS_CACHE/src/ once
# and prints the directory; the patch files given after it are applied too, in
# a directory of their own, named after their content.
unpack_source() {
    local pkg=$1 version dir patch
    shift
    version=$(source_version "$pkg")
    dir=$WINDOWS_CACHE/src/$pkg-$version
    [ $# = 0 ] || dir+=-$(cat "$@" | sha256sum | cut -c1-12)
    if [ ! -f "$dir/.unpacked" ]; then
        rm -rf "$dir" && mkdir -p "$WINDOWS_CACHE/src" || return 1
        (cd "$WINDOWS_CACHE/src" && apt-get source --download-only "$pkg" >/dev/null 2>&1 &&
            dpkg-source -x "$(ls -t "${pkg}"_*.dsc | head -n1)" "$dir" >"$dir.unpack.log" 2>&1) || return 1
        for patch in "$@"; do
            patch -d "$dir" -p1 --forward --batch <"$patch" >>"$dir.unpack.log" 2>&1 || return 1
        done
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

# build_qt <5|6>: builds and installs that Qt for Windows unless it is there.
build_qt() {
    local major=$1 prefix src work jobs patches
    prefix=$(qt_prefix "$major") || { echo "No source package for Qt $major (deb-src missing?)" >&2; return 1; }
    [ -f "$prefix/.complete" ] && return 0
    jobs=${WINDOWS_JOBS:-$(nproc)}
    rm -rf "$prefix"
    # Beside the prefix, not shared: two clones building different patches
    # at once must not clear each other's work.
    work=$prefix-work
    rm -rf "$work" && mkdir -p "$work" || return 1
    echo "Building Qt $major for $WINDOWS_TRIPLET into $prefix, the longest stage; log: $work.log" >&2
    if [ "$major" = 5 ]; then
        mapfile -t patches < <(qt_patches 5)
        src=$(unpack_source "$QT5_SOURCE" "${patches[@]}") || return 1
        # The mingw import libraries are lower case (libsecur32.a); Windows'
        # file system does not care, Linux's does.
        sed -i 's/-lSecur32/-lsecur32/; s/-lCrypt32/-lcrypt32/' "$src/src/network/ssl/ssl.pri"
        (cd "$work" && "$src/configure" -prefix "$prefix" "${QT5_CONFIGURE[@]}" &&
            make -j"$jobs" && make install) >"$work.log" 2>&1 || { tail -n 30 "$work.log" >&2; return 1; }
    else
        mapfile -t patches < <(qt_patches 6)
        src=$(unpack_source "$QT6_SOURCE" "${patches[@]}") || return 1
        (cmake -S "$src" -B "$work" -DCMAKE_INSTALL_PREFIX="$prefix" "${QT6_CONFIGURE[@]}" &&
            cmake --build "$work" -j "$jobs" && cmake --install "$work") >"$work.log" 2>&1 ||
            { tail -n 30 "$work.log" >&2; return 1; }
    fi
    touch "$prefix/.complete"
    rm -rf "$work"
}

# windows_host_check <qt major> <Qt prefix> <package prefix> <build dir> [--from-bin]:
# builds tests/winhost against the package with the plain toolchain and runs
# tests/tools/windows-host-check.py with it under wine, the DLLs found through
# WINEPATH (the package's bin, Qt's bin, the mingw runtime); with --from-bin
# the host is copied into the package's bin/ and runs with those DLLs alone,
# as a deployed application does. The hosts run side by side, with a
# resident in the prefix (wine_resident).
windows_host_check() {
    local qt=$1 qtPrefix=$2 package=$3 dir=$4 fromBin=${5:-} host dlls=()
    local extra=()
    [ "$qt" = 6 ] && extra=("${QT6_HOST[@]}")
    cmake -S tests/winhost -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$WINDOWS_TRIPLET.cmake" \
        -DCMAKE_PREFIX_PATH="$package;$qtPrefix" "${extra[@]}" -DQT_MAJOR="$qt" -DCMAKE_BUILD_TYPE=Release \
        >"$dir.log" 2>&1 && cmake --build "$dir" >>"$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
    host=$dir/winhost.exe
    if [ -n "$fromBin" ]; then
        cp "$host" "$package/bin/" || return 1
        host=$package/bin/winhost.exe
    else
        mapfile -t dlls < <(mingw_runtime_dlls "$WINDOWS_TRIPLET-g++-posix")
        dlls=("$package/bin" "$qtPrefix/bin" "${dlls[@]}")
    fi
    local winePrefix=${REMOTEFETCHER_WINEPREFIX:?}
    wine_resident_build "$WINDOWS_TRIPLET-g++-posix" "$dir/wineresident.exe" &&
        wine_prefixes "$winePrefix" && (wine_env "$winePrefix" "${dlls[@]}" &&
        wine_resident "$dir/wineresident.exe" "$BASHPID" && python3 tests/tools/windows-host-check.py "$host")
}
