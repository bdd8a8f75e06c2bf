# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# 64-bit Windows with Debian's mingw-w64 compilers (g++-mingw-w64-x86_64-posix).
# The posix-thread flavour: Qt uses std::thread and std::mutex, which the
# win32-thread flavour lacks. Give the cross-built Qt with CMAKE_PREFIX_PATH
# (and, for Qt 6, Qt's host tools with QT_HOST_PATH, e.g. /usr on Debian).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

# The mingw system headers and libraries come from the target root; programs
# (moc, wine, help2man) from the build machine; packages from either, so that
# a Qt installed anywhere through CMAKE_PREFIX_PATH is found.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
