# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash

# Sourced by the scripts: installs the Debian packages they need that are
# missing, waiting for the dpkg lock if another install holds it.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq || return 1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null
}

# The Qt 5 variant (the default).
# help2man makes the manual page of remotefetch from its --help.
BUILD_PACKAGES=(cmake make g++ qtbase5-dev pkg-config help2man)
# The Qt 6 variant. Qt 6 loads its TLS backend as a plugin
# (plugins/tls/libqopensslbackend.so, shipped in libqt6network6), and that
# plugin loads OpenSSL 3 (libssl3) at run time: without them every HTTPS call
# fails with "TLS initialization failed".
QT6_PACKAGES=(qt6-base-dev libqt6network6 libssl3)

# The packages to build variant $1 (5 or 6).
variant_packages() {
    if [ "$1" = 6 ]; then
        echo cmake make g++ pkg-config help2man "${QT6_PACKAGES[@]}"
    else
        echo "${BUILD_PACKAGES[@]}"
    fi
}
