# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# remotefetcher_add_qtest(<target> [PER_ROW | ONE_ENTRY] [SLOW] [SLOW_FUNCTIONS <function>...] [TIMEOUT <seconds>]
#                         [WINE_KNOWN <regex>...] [FIXTURE <fixture> [FIXTURE_FUNCTIONS <function>...]])
#
# Registers a Qt Test program with CTest, one entry per test function, taken
# from the program itself after each build of it (`<target> -functions`), so a
# function added to the program always runs. PER_ROW gives a data-driven
# function one entry per row instead (`-datatags`), for rows that mostly wait
# and should run side by side. Entries are named <target>:<function> and
# <target>:<function>:<row>. ONE_ENTRY runs the whole program as the single
# entry <target>, for a program whose initTestCase is too costly to repeat.
# SLOW labels every entry `slow`, SLOW_FUNCTIONS only those functions' entries
# (naming a function the program lacks fails the build). Every entry gets
# TIMEOUT (default 60 s). A cross build runs the program, at build time and in
# its entries, through CMAKE_CROSSCOMPILING_EMULATOR. WINE_KNOWN names the
# entries (by regular expressions on <target>:<function>:<row>) that fail under
# wine for wine's sake: a function with such a row gets one entry per row, and
# those entries the label `wine-known`, so a run can leave them out of its pass
# (ctest -LE wine-known) and still show them (-L wine-known). Only under wine.
# FIXTURE makes the entries need that CTest fixture (FIXTURES_REQUIRED), all
# of them or, with FIXTURE_FUNCTIONS, those functions' entries only.
set(_remotefetcherEntriesScript ${CMAKE_CURRENT_LIST_DIR}/WriteQtTestEntries.cmake)

function(remotefetcher_add_qtest target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PER_ROW;ONE_ENTRY;SLOW" "TIMEOUT;FIXTURE"
        "SLOW_FUNCTIONS;WINE_KNOWN;FIXTURE_FUNCTIONS")
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
        set(arg_WINE_KNOWN "")
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 60)
    endif()
    if(arg_ONE_ENTRY)
        add_test(NAME ${target} COMMAND ${target})
        set_tests_properties(${target} PROPERTIES TIMEOUT ${arg_TIMEOUT})
        if(arg_SLOW)
            set_tests_properties(${target} PROPERTIES LABELS slow COST 20)
        endif()
        if(arg_FIXTURE)
            set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED ${arg_FIXTURE})
        endif()
        return()
    endif()
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
    # What the script needs besides the program's path; rewritten only when it changes.
    file(GENERATE OUTPUT ${base}_entries_settings.cmake CONTENT
        "set(name [==[${target}]==])
set(perRow ${arg_PER_ROW})
set(allSlow ${arg_SLOW})
set(slowFunctions [==[${arg_SLOW_FUNCTIONS}]==])
set(timeout ${arg_TIMEOUT})
set(emulator [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
set(wineKnown [==[${arg_WINE_KNOWN}]==])
set(fixture [==[${arg_FIXTURE}]==])
set(fixtureFunctions [==[${arg_FIXTURE_FUNCTIONS}]==])
set(output [==[${base}_entries.cmake]==])
")
    # Runs again whenever the program, its settings or the script change.
    add_custom_command(OUTPUT ${base}_entries.cmake
        COMMAND ${CMAKE_COMMAND} -D program=$<TARGET_FILE:${target}> -D settings=${base}_entries_settings.cmake
                -P ${_remotefetcherEntriesScript}
        DEPENDS ${target} ${base}_entries_settings.cmake ${_remotefetcherEntriesScript}
        COMMENT "Listing the test functions of ${target}"
        VERBATIM)
    add_custom_target(${target}_entries ALL DEPENDS ${base}_entries.cmake)
    # CTest reads this at test time; before the first build the program shows as not built.
    file(WRITE ${base}_include.cmake
        "if(EXISTS [==[${base}_entries.cmake]==])\n"
        "    include([==[${base}_entries.cmake]==])\n"
        "else()\n"
        "    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
