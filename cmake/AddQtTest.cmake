# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# remotefetcher_add_qtest(<target> [PER_ROW | ONE_ENTRY] [SLOW] [SLOW_FUNCTIONS <function>...] [TIMEOUT <seconds>])
#
# Registers a Qt Test program with CTest, one entry per test function, taken
# from the program itself after each build (`<target> -functions`), so a
# function added to the program always runs. PER_ROW gives a data-driven
# function one entry per row instead (`-datatags`), for rows that mostly wait
# and should run side by side. Entries are named <target>:<function> and
# <target>:<function>:<row>. ONE_ENTRY runs the whole program as the single
# entry <target>, for a program whose initTestCase is too costly to repeat. SLOW labels every entry `slow`, SLOW_FUNCTIONS
# only those functions' entries (naming a function the program lacks fails the
# build). Every entry gets TIMEOUT (default 60 s).
set(_remotefetcherEntriesScript ${CMAKE_CURRENT_LIST_DIR}/WriteQtTestEntries.cmake)

function(remotefetcher_add_qtest target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PER_ROW;ONE_ENTRY;SLOW" "TIMEOUT" "SLOW_FUNCTIONS")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 60)
    endif()
    if(arg_ONE_ENTRY)
        add_test(NAME ${target} COMMAND ${target})
        set_tests_properties(${target} PROPERTIES TIMEOUT ${arg_TIMEOUT})
        if(arg_SLOW)
            set_tests_properties(${target} PROPERTIES LABELS slow)
        endif()
        return()
    endif()
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
    # What the script needs besides the program's path, fixed at configure time.
    file(WRITE ${base}_entries_settings.cmake
        "set(name [==[${target}]==])\n"
        "set(perRow ${arg_PER_ROW})\n"
        "set(allSlow ${arg_SLOW})\n"
        "set(slowFunctions [==[${arg_SLOW_FUNCTIONS}]==])\n"
        "set(timeout ${arg_TIMEOUT})\n"
        "set(output [==[${base}_entries.cmake]==])\n")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -D program=$<TARGET_FILE:${target}> -D settings=${base}_entries_settings.cmake
                -P ${_remotefetcherEntriesScript}
        BYPRODUCTS ${base}_entries.cmake
        COMMENT "Listing the test functions of ${target}"
        VERBATIM)
    # CTest reads this at test time; before the first build the program shows as not built.
    file(WRITE ${base}_include.cmake
        "if(EXISTS [==[${base}_entries.cmake]==])\n"
        "    include([==[${base}_entries.cmake]==])\n"
        "else()\n"
        "    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
