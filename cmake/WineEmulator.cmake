# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# A Windows cross build runs its programs (the CTest entries, and the test
# programs asked for their functions at build time) under wine, through
# CMAKE_CROSSCOMPILING_EMULATOR. The emulator is a small script made here from
# cmake/wine-run.sh.in: it runs the program in the environment of
# scripts/wine-env.sh, with the DLLs a program needs on WINEPATH (the mingw
# runtime, Qt's, the library's).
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

# HTTPS rows are served from the Linux side (tests/fixture/tlsfront.py).
find_program(REMOTEFETCHER_PYTHON python3 HINTS /usr/bin)
set(tlsFrontPython "")
if(REMOTEFETCHER_PYTHON)
    set(tlsFrontPython ${REMOTEFETCHER_PYTHON})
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

# wine-run.sh from its template: the values here, then Qt Core's directory,
# a generator expression, when the build system is generated.
set(REMOTEFETCHER_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run.sh)
set(qtCoreDir "$<TARGET_FILE_DIR:${REMOTEFETCHER_QT}::Core>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh.configured @ONLY)
file(GENERATE OUTPUT ${REMOTEFETCHER_WINE_RUN} INPUT ${PROJECT_BINARY_DIR}/wine-run.sh.configured)
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${REMOTEFETCHER_WINE_RUN})
message(STATUS "Windows programs run under ${REMOTEFETCHER_WINE} (prefixes ${REMOTEFETCHER_WINEPREFIX}, made on first use)")
