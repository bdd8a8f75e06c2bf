// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// libFuzzer target: getNameByUrl on any text. Whatever the URL, the name is
// one non-empty path component.
#include "remotefetcher.h"

#include <QtCore/QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const RemoteFetcher fetcher;
    const QString url = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QString name = fetcher.getNameByUrl(url);
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        std::abort();
    return 0;
}
