#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""Writes the notices of the third-party code that Qt builds into the DLLs of
a Windows zip (Qt Core, Qt Network and, for Qt 6, its Schannel TLS plugin),
from the qt_attribution.json files of the Qt source they were built from: for
each part its name, version, use, licence, copyright lines and licence text.
scripts/package-windows runs it. Which parts the DLLs hold follows from the
configure lines in scripts/windows-deps.sh (-qt-zlib and -qt-pcre, the same in
Qt 6; no Gui, so no HarfBuzz, FreeType, libpng, libjpeg or MD4C), and from
Qt's own notes in each attribution ("Used in Qt Core", "Used in Qt Network");
a part the list names that the source lacks is an error, so a new Qt cannot
drop one silently.

Usage: qt-notices.py QT_SOURCE_DIR 5|6 OUTPUT
"""

import json
import os
import sys

# (directory of the qt_attribution.json under src/, the attribution's Id)
COMMON = [
    ("3rdparty/double-conversion", "doubleconversion"),
    ("3rdparty/easing", "easing"),
    ("3rdparty/md4", "md4"),
    ("3rdparty/md5", "md5"),
    ("3rdparty/pcre2", "pcre2"),
    ("3rdparty/pcre2", "pcre2-sljit"),
    ("3rdparty/rfc6234", "rfc6234"),
    ("3rdparty/sha1", "sha1"),
    ("3rdparty/sha3", "sha3_endian"),
    ("3rdparty/sha3", "sha3_keccak"),
    ("3rdparty/tinycbor", "tinycbor"),
    ("3rdparty/zlib", "zlib"),
    ("corelib/text", "unicode-character-database"),
    ("corelib/text", "unicode-cldr"),
]
PARTS = {
    "5": COMMON + [
        ("3rdparty/freebsd", "freebsd"),
        ("corelib/io", "psl"),
        # Qt 5's own text codecs, built when ICU is not (-no-icu).
        ("corelib/codecs", "qbig5codecs"),
        ("corelib/codecs", "qeucjpcodec"),
        ("corelib/codecs", "qeuckrcodec"),
        ("corelib/codecs", "qjiscodec"),
        ("corelib/codecs", "qsjiscodec"),
        ("corelib/codecs", "qtsciicodec"),
        ("corelib/codecs", "qbkcodec"),
    ],
    "6": COMMON + [
        ("3rdparty/blake2", "blake2"),
        ("3rdparty/libpsl", "libpsl"),
        ("corelib/tools", "siphash"),
        ("network/kernel", "psl"),
    ],
}


def attribution(source, directory, wanted):
    path = os.path.join(source, "src", directory, "qt_attribution.json")
    with open(path, encoding="utf-8") as f:
        # Some of Qt's files hold raw line breaks inside strings.
        data = json.loads(f.read(), strict=False)
    for entry in data if isinstance(data, list) else [data]:
        if entry.get("Id") == wanted:
            return os.path.dirname(path), entry
    raise SystemExit(f"{path} has no attribution {wanted}")


def main():
    source, major, output = sys.argv[1:4]
    lines = [f"Third-party code in this zip's Qt {major} DLLs", "",
             "Qt builds these parts into Qt Core and Qt Network (and their data into the same DLLs). Each",
             "entry is taken from the qt_attribution.json file of Qt's source that SOURCES.txt names.", ""]
    texts = []
    for directory, wanted in PARTS[major]:
        where, entry = attribution(source, directory, wanted)
        lines.append(f"{entry.get('Name', wanted)}" + (f", version {entry['Version']}" if entry.get("Version") else ""))
        for key, title in (("QtUsage", "Use"), ("License", "Licence"), ("Copyright", "Copyright")):
            value = " ".join(str(entry.get(key) or "").split())
            if value:
                lines.append(f"  {title}: {value}")
        licence = entry.get("LicenseFile")
        if licence:
            name = f"Qt-{wanted}-{os.path.basename(licence)}"
            with open(os.path.join(where, licence), encoding="utf-8", errors="replace") as f:
                texts.append((name, f.read()))
            lines.append(f"  Licence text: below, under {name}")
        lines.append("")
    for name, text in texts:
        lines += ["=" * 72, name, "=" * 72, text.rstrip("\n"), ""]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
