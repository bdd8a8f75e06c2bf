# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# Doxygen's input filter for the public header, whose comments are written for
# qdoc: qdoc's inline commands with a braced argument become HTML, and
# \inmodule, whose argument Doxygen would take for the class's brief, goes.
# The line count stays, so Doxygen's messages name the header's own lines.
s/\\inmodule .*//
s/\\b{\([^}]*\)}/<b>\1<\/b>/g
s/\\c{\([^}]*\)}/<code>\1<\/code>/g
s/\\e{\([^}]*\)}/<em>\1<\/em>/g
s/\\l{\([^}]*\)}/\1/g
