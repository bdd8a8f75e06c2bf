# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# A Windows cross build runs its programs (the CTest entries, and the test
# programs asked for their functions at build time) under wine, through
# CMAKE_CROSSCOMPILING_EMULATOR. The emulator is a small script written here:
# it runs the program in the environment of scripts/wine-env.sh, with the DLLs
# a program needs on WINEPATH (the mingw runtime, Qt's, the library's).
# Included after find_package(Qt) and before any target is made.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING) OR CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()
find_program(REMOTEFETCHER_WINE wine)
if(NOT REMOTEFETCHER_WINE)
    message(STATUS "No wine: the Windows programs are built but cannot be run here")
    return()
endif()
set(REMOTEFETCHER_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH "The wine prefix the programs run in")
# One wineserver serves all the processes of a prefix, and with CTest running
# entries side by side it is the bottleneck (entries that take 13 s alone took
# over 50 s). So the programs spread over copies of the prefix, each with a
# wineserver of its own: the prefix itself and <prefix>-1 ... -<n - 1>.
set(REMOTEFETCHER_WINEPREFIXES 4 CACHE STRING "How many wine prefixes the programs spread over")

# The runtime DLLs this compiler's programs load, as scripts/wine-env.sh lists them.
set(wineEnv ${PROJECT_SOURCE_DIR}/scripts/wine-env.sh)
execute_process(COMMAND sh -c ". \"$1\" && mingw_runtime_dlls \"$2\"" sh ${wineEnv} ${CMAKE_CXX_COMPILER}
    OUTPUT_VARIABLE runtimeDlls OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT runtimeDlls)
    message(FATAL_ERROR "No mingw runtime DLLs found for ${CMAKE_CXX_COMPILER}")
endif()
string(REPLACE "\n" "' '" runtimeDlls "${runtimeDlls}")

# HTTPS rows are served from the Linux side (tests/fixture/tlsfront.py), not
# by a TLS server inside wine; each program run gets a front of its own.
find_program(REMOTEFETCHER_PYTHON python3 HINTS /usr/bin)
set(tlsFront "")
if(REMOTEFETCHER_PYTHON)
    set(tlsFront "d=$(mktemp -d) && mkfifo \"$d/port\" || exit 1
'${REMOTEFETCHER_PYTHON}' '${PROJECT_SOURCE_DIR}/tests/fixture/tlsfront.py' '${PROJECT_SOURCE_DIR}/tests/certs' >\"$d/port\" &
front=$!
read -r port <\"$d/port\"
rm -rf \"$d\"
[ -n \"$port\" ] && export REMOTEFETCHER_TLS_FRONT=127.0.0.1:$port
")
else()
    message(STATUS "No python3: HTTPS rows under wine have no TLS server outside wine")
endif()

# The resident that holds each prefix's wineserver, services and desktop while
# the programs of a run come and go (wine_resident in scripts/wine-env.sh).
# Built here, when the build is configured, as the programs run at build time
# already need it.
set(wineResident ${PROJECT_BINARY_DIR}/wineresident.exe)
execute_process(COMMAND sh -c "REMOTEFETCHER_TOP=\"$1\" && . \"$2\" && wine_resident_build \"$3\" \"$4\""
    sh ${PROJECT_SOURCE_DIR} ${wineEnv} ${CMAKE_CXX_COMPILER} ${wineResident} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Could not build ${wineResident}: ${err}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fixture/wineresident.cpp)

set(REMOTEFETCHER_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run.sh)
file(GENERATE OUTPUT ${REMOTEFETCHER_WINE_RUN} CONTENT "#!/bin/sh
# Written by cmake/WineEmulator.cmake: runs a Windows program of this build
# under wine, in the environment scripts/wine-env.sh gives. The same command
# always runs in the same prefix.
REMOTEFETCHER_TOP='${PROJECT_SOURCE_DIR}'
. '${wineEnv}'
wine_prefixes '${REMOTEFETCHER_WINEPREFIX}' ${REMOTEFETCHER_WINEPREFIXES} || exit 1
n=$(printf '%s' \"$*\" | cksum | cut -d ' ' -f 1)
n=$((n % ${REMOTEFETCHER_WINEPREFIXES}))
prefix='${REMOTEFETCHER_WINEPREFIX}'
[ \"$n\" = 0 ] || prefix=\"$prefix-$n\"
wine_env \"$prefix\" '${runtimeDlls}' '$<TARGET_FILE_DIR:${REMOTEFETCHER_QT}::Core>' '${PROJECT_BINARY_DIR}/src'
# The caller (CTest, or the build) is the resident's owner.
wine_resident '${wineResident}' \"$PPID\" || exit 1
${tlsFront}'${REMOTEFETCHER_WINE}' \"$@\"
status=$?
[ -z \"\${front:-}\" ] || kill \"$front\" 2>/dev/null
exit $status
")
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${REMOTEFETCHER_WINE_RUN})
message(STATUS "Windows programs run under ${REMOTEFETCHER_WINE} (prefixes ${REMOTEFETCHER_WINEPREFIX}, made on first use)")
