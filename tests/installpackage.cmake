# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# The setup of the CTest fixture "installed" (tests/CMakeLists.txt): installs
# the build into a prefix of its own, emptied first so that nothing of an
# older install is left in it. Input: -D build=<build dir> -D prefix=<prefix>.
cmake_minimum_required(VERSION 3.16)
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${build}" --prefix "${prefix}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install ${build} --prefix ${prefix} failed (${rc})")
endif()
