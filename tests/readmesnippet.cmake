# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# Hands the host snippet of README.md (the C++ block under "Using it from a
# host") to tst_readme: its #include lines as one header, its statements as a
# function body that starts with a #line pointing back into README.md, so a
# compile error names the README's line. README.md is a configure dependency:
# an edited snippet is compiled again by the next build.
set(readme ${PROJECT_SOURCE_DIR}/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
file(READ ${readme} text)
string(FIND "${text}" "## Using it from a host" section)
if(section GREATER_EQUAL 0)
    string(SUBSTRING "${text}" ${section} -1 rest)
    string(FIND "${rest}" "```cpp\n" open)
endif()
if(section LESS 0 OR open LESS 0)
    message(FATAL_ERROR "README.md has no ```cpp block under \"Using it from a host\"")
endif()
math(EXPR start "${section} + ${open} + 7")
string(SUBSTRING "${text}" ${start} -1 rest)
string(FIND "${rest}" "```" length)
string(SUBSTRING "${rest}" 0 ${length} snippet)
string(SUBSTRING "${text}" 0 ${start} before)
string(REGEX MATCHALL "\n" newlines "${before}")
list(LENGTH newlines line)
math(EXPR line "${line} + 1")

string(REGEX MATCHALL "#include[^\n]*" includes "${snippet}")
list(JOIN includes "\n" includes)
# The include lines become empty lines, so the line numbers still match.
string(REGEX REPLACE "#include[^\n]*" "" body "${snippet}")
set(dir ${CMAKE_CURRENT_BINARY_DIR}/readme)
file(WRITE ${dir}/includes.h.new "${includes}\n")
file(WRITE ${dir}/snippet.inc.new "#line ${line} \"${readme}\"\n${body}")
# Copied only when changed, so configuring again rebuilds nothing needlessly.
configure_file(${dir}/includes.h.new ${dir}/readme_includes.h COPYONLY)
configure_file(${dir}/snippet.inc.new ${dir}/readme_snippet.inc COPYONLY)
target_include_directories(tst_readme PRIVATE ${dir})
