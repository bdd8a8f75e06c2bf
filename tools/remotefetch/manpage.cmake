# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# Writes the manual page from the program's --help and --version, with the
# description in INCLUDE.
# cmake -DHELP2MAN=... -DPROGRAM=... -DINCLUDE=... -DOUTPUT=... -P manpage.cmake
execute_process(
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
            "--name=download files over HTTP and HTTPS with RemoteFetcher" --include=${INCLUDE} --output=${OUTPUT}.tmp ${PROGRAM}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
# help2man knows no exit-status heading and makes it a subsection of the
# options; it is a section of its own in a manual page.
file(READ ${OUTPUT}.tmp page)
string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.tmp)
