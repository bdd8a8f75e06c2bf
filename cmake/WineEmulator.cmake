# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# A Windows cross build runs its programs (the CTest entries, and the test
# programs asked for their functions at build time) under wine, through
# CMAKE_CROSSCOMPILING_EMULATOR. The emulator is a small script written here:
# it gives wine a prefix of its own, no display, the DLLs a program needs on
# WINEPATH (the mingw runtime, Qt's, the library's) and Qt Test's output on
# standard error (without a console, Windows Qt writes it to the debugger).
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

# The directories of the runtime DLLs the compiler links against.
set(runtimeDirs "")
foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
        get_filename_component(dir "${path}" DIRECTORY)
        list(APPEND runtimeDirs "${dir}")
    endif()
endforeach()
list(REMOVE_DUPLICATES runtimeDirs)
set(winePath "")
foreach(dir IN LISTS runtimeDirs ITEMS $<TARGET_FILE_DIR:${REMOTEFETCHER_QT}::Core> ${PROJECT_BINARY_DIR}/src)
    # Wine's drive Z: is the Unix root.
    string(APPEND winePath "Z:${dir};")
endforeach()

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

set(REMOTEFETCHER_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run.sh)
file(GENERATE OUTPUT ${REMOTEFETCHER_WINE_RUN} CONTENT "#!/bin/sh
# Written by cmake/WineEmulator.cmake: runs a Windows program of this build under wine.
# The same command always runs in the same prefix.
n=$(printf '%s' \"$*\" | cksum | cut -d ' ' -f 1)
n=$((n % ${REMOTEFETCHER_WINEPREFIXES}))
if [ \"$n\" = 0 ]; then
    export WINEPREFIX='${REMOTEFETCHER_WINEPREFIX}'
else
    export WINEPREFIX=\"${REMOTEFETCHER_WINEPREFIX}-$n\"
fi
export WINEDEBUG=\"\${WINEDEBUG:--all}\"
export WINEDLLOVERRIDES='mscoree,mshtml='
export WINEQT_FORCE_STDERR_LOGGING=1
export WINEPATH='${winePath}'
unset DISPLAY WAYLAND_DISPLAY
${tlsFront}'${REMOTEFETCHER_WINE}' \"$@\"
status=$?
[ -z \"\${front:-}\" ] || kill \"$front\" 2>/dev/null
exit $status
")
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${REMOTEFETCHER_WINE_RUN})

# Made once here, not by the first of many entries that CTest starts at once;
# the others are copies of the first, which is quicker than wineboot.
get_filename_component(wineBin ${REMOTEFETCHER_WINE} DIRECTORY)
if(NOT EXISTS ${REMOTEFETCHER_WINEPREFIX}/system.reg)
    message(STATUS "Making the wine prefix ${REMOTEFETCHER_WINEPREFIX}")
    # Wine makes the prefix, not the directories above it.
    get_filename_component(parent ${REMOTEFETCHER_WINEPREFIX} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${REMOTEFETCHER_WINEPREFIX} WINEDEBUG=-all
            WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= sh -c "'${wineBin}/wineboot' -i && '${wineBin}/wineserver' -w"
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
    if(NOT rc EQUAL 0)
        message(WARNING "wineboot -i failed (${rc}) for ${REMOTEFETCHER_WINEPREFIX}")
    endif()
endif()
# The test CA in the prefix's machine ROOT store, as Windows keeps it (wine's
# certutil is a stub that adds nothing): Schannel checks chains against the
# system's stores only, and the HTTPS rows' servers present certificates it issued.
set(caKey "15D8B1297FF15751255473768A6BFD0D9F30B119") # the SHA-1 thumbprint of tests/certs/ca.pem
file(READ ${REMOTEFETCHER_WINEPREFIX}/system.reg systemReg)
string(FIND "${systemReg}" "${caKey}" caAt)
if(caAt EQUAL -1 AND REMOTEFETCHER_PYTHON)
    message(STATUS "Adding the test CA to the ROOT store of ${REMOTEFETCHER_WINEPREFIX}")
    execute_process(COMMAND ${REMOTEFETCHER_PYTHON} ${PROJECT_SOURCE_DIR}/tests/fixture/winrootstore.py
        ${PROJECT_SOURCE_DIR}/tests/certs/ca.pem ${PROJECT_BINARY_DIR}/testca.reg)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${REMOTEFETCHER_WINEPREFIX} WINEDEBUG=-all
            WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= sh -c "'${REMOTEFETCHER_WINE}' regedit /S 'Z:${PROJECT_BINARY_DIR}/testca.reg' && '${wineBin}/wineserver' -w"
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
    # A copy made before has it not.
    file(GLOB copies ${REMOTEFETCHER_WINEPREFIX}-*)
    if(copies)
        file(REMOVE_RECURSE ${copies})
    endif()
endif()
if(REMOTEFETCHER_WINEPREFIXES GREATER 1)
    math(EXPR last "${REMOTEFETCHER_WINEPREFIXES} - 1")
    foreach(i RANGE 1 ${last})
        if(NOT EXISTS ${REMOTEFETCHER_WINEPREFIX}-${i}/system.reg)
            execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${REMOTEFETCHER_WINEPREFIX}
                "${wineBin}/wineserver" -w)
            execute_process(COMMAND cp -a ${REMOTEFETCHER_WINEPREFIX} ${REMOTEFETCHER_WINEPREFIX}-${i})
        endif()
    endforeach()
endif()
message(STATUS "Windows programs run under ${REMOTEFETCHER_WINE} (prefix ${REMOTEFETCHER_WINEPREFIX})")
