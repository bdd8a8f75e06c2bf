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

set(REMOTEFETCHER_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run.sh)
file(GENERATE OUTPUT ${REMOTEFETCHER_WINE_RUN} CONTENT "#!/bin/sh
# Written by cmake/WineEmulator.cmake: runs a Windows program of this build under wine.
export WINEPREFIX='${REMOTEFETCHER_WINEPREFIX}'
export WINEDEBUG=\"\${WINEDEBUG:--all}\"
export WINEDLLOVERRIDES='mscoree,mshtml='
export WINEQT_FORCE_STDERR_LOGGING=1
export WINEPATH='${winePath}'
unset DISPLAY WAYLAND_DISPLAY
exec '${REMOTEFETCHER_WINE}' \"$@\"
")
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${REMOTEFETCHER_WINE_RUN})

# Made once here, not by the first of many entries that CTest starts at once.
if(NOT EXISTS ${REMOTEFETCHER_WINEPREFIX}/system.reg)
    message(STATUS "Making the wine prefix ${REMOTEFETCHER_WINEPREFIX}")
    get_filename_component(wineBin ${REMOTEFETCHER_WINE} DIRECTORY)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${REMOTEFETCHER_WINEPREFIX} WINEDEBUG=-all
            WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= sh -c "'${wineBin}/wineboot' -i && '${wineBin}/wineserver' -w"
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
    if(NOT rc EQUAL 0)
        message(WARNING "wineboot -i failed (${rc}) for ${REMOTEFETCHER_WINEPREFIX}")
    endif()
endif()
message(STATUS "Windows programs run under ${REMOTEFETCHER_WINE} (prefix ${REMOTEFETCHER_WINEPREFIX})")
