# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# Run after a test program is built (see AddQtTest.cmake): asks the program
# for its functions (and rows) and writes the CTest entries for them.
# Input: -D program=<path> -D settings=<file with the target's settings>.
cmake_minimum_required(VERSION 3.16)
include(${settings})

function(ask option outVar)
    execute_process(COMMAND ${emulator} ${program} ${option} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${program} ${option} failed (${rc}):\n${out}${err}")
    endif()
    # Windows programs end their lines with CR LF.
    string(REPLACE "\r" "" out "${out}")
    string(REPLACE "\n" ";" lines "${out}")
    set(${outVar} "${lines}" PARENT_SCOPE)
endfunction()

ask(-functions lines)
set(functions "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
        list(APPEND functions ${CMAKE_MATCH_1})
    endif()
endforeach()
if(NOT functions)
    message(FATAL_ERROR "${program} -functions listed no test function")
endif()
foreach(function IN LISTS slowFunctions)
    if(NOT function IN_LIST functions)
        message(FATAL_ERROR "${name} has no test function '${function}' to label slow")
    endif()
endforeach()

# Rows: "<class> <function> <tag>", where only the tag may contain spaces.
set(rowFunctions "")
if(perRow)
    ask(-datatags lines)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[^ ]+ ([^ ]+) (.+)$")
            list(APPEND rowFunctions ${CMAKE_MATCH_1})
            list(APPEND "rows_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
        endif()
    endforeach()
endif()

# The emulator (wine for a Windows build), if any, in front of the program.
# Under wine, entries side by side take several times as long as alone (the
# wineserver serialises much), so they get three times the time-out.
if(emulator)
    math(EXPR timeout "${timeout} * 3")
endif()
set(command "")
foreach(part IN LISTS emulator ITEMS ${program})
    string(APPEND command "[==[${part}]==] ")
endforeach()
set(text "")
macro(entry testName argument function)
    string(APPEND text "add_test([==[${testName}]==] ${command}[==[${argument}]==])\n")
    # A fresh build directory has no timings yet: start the slow entries first.
    set(properties "TIMEOUT ${timeout}")
    if(allSlow OR "${function}" IN_LIST slowFunctions)
        string(APPEND properties " LABELS slow COST 10")
    endif()
    string(APPEND text "set_tests_properties([==[${testName}]==] PROPERTIES ${properties})\n")
endmacro()
foreach(function IN LISTS functions)
    if(function IN_LIST rowFunctions)
        foreach(row IN LISTS "rows_${function}")
            entry("${name}:${function}:${row}" "${function}:${row}" ${function})
        endforeach()
    else()
        entry("${name}:${function}" "${function}" ${function})
    endif()
endforeach()
file(WRITE ${output} "${text}")
