// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "windowsname.h"

#include <QtTest/QTest>

// The names Windows would open as something else, which downloadFile()
// refuses there with -6. The rule is a plain function, so its table runs on
// every platform.
class tst_WindowsName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data();
    void names();
};

void tst_WindowsName::names_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("altered");

    const QString dir = QStringLiteral("C:/downloads");
    // Streams and drive prefixes.
    QTest::newRow("stream") << dir << "a.bin:stream" << true;
    QTest::newRow("default stream") << dir << "b.bin::$DATA" << true;
    QTest::newRow("drive-relative") << dir << "C:evil.exe" << true;
    // Devices, in any case, with or without an extension.
    QTest::newRow("CON") << dir << "CON" << true;
    QTest::newRow("con.txt") << dir << "con.txt" << true;
    QTest::newRow("COM1.bin") << dir << "COM1.bin" << true;
    QTest::newRow("lpt9.tar.gz") << dir << "lpt9.tar.gz" << true;
    QTest::newRow("aux") << dir << "aux" << true;
    QTest::newRow("Nul") << dir << "Nul" << true;
    QTest::newRow("prn.") << dir << "prn." << true;
    QTest::newRow("CONIN$") << dir << "CONIN$" << true;
    QTest::newRow("conout$.log") << dir << "conout$.log" << true;
    QTest::newRow("COM superscript one") << dir << QString::fromUtf8("COM\xc2\xb9.txt") << true;
    // Windows drops the spaces before the extension, and a trailing dot or space.
    QTest::newRow("spaces before the extension") << dir << "Aux  .log" << true;
    QTest::newRow("trailing dot") << dir << "a.bin." << true;
    QTest::newRow("trailing space") << dir << "a.bin " << true;
    QTest::newRow("trailing dots and spaces") << dir << "setup.exe. ." << true;
    // Every component counts, whichever separator.
    QTest::newRow("device in a subdirectory") << dir << "sub/con.txt" << true;
    QTest::newRow("device after a backslash") << dir << "sub\\COM3" << true;
    QTest::newRow("directory with a trailing dot") << dir << "sub./a.bin" << true;

    // Names that only look alike.
    QTest::newRow("console.txt") << dir << "console.txt" << false;
    QTest::newRow("COM10") << dir << "COM10" << false;
    QTest::newRow("nullable") << dir << "nullable.txt" << false;
    QTest::newRow("device name inside") << dir << "my con.txt" << false;
    QTest::newRow("dots inside") << dir << "a.b.c" << false;
    QTest::newRow("leading dot") << dir << ".hidden" << false;
    QTest::newRow("relative components") << dir << "../x/./y.bin" << false;
    QTest::newRow("colon in the directory only") << dir << "setup.exe" << false;
    QTest::newRow("non-ASCII") << dir
                               << QString::fromUtf8("\xc3\xbc"
                                                    "ber.txt")
                               << false;

    // The device namespace names a device on purpose.
    QTest::newRow("device namespace, backslashes") << "\\\\."
                                                   << "NUL" << false;
    QTest::newRow("device namespace, slashes") << "//."
                                               << "COM1" << false;
    QTest::newRow("device namespace, trailing separator") << "\\\\.\\"
                                                          << "CONOUT$" << false;
    QTest::newRow("device name under another directory") << "\\\\server\\share"
                                                         << "NUL" << true;
}

void tst_WindowsName::names()
{
    QFETCH(QString, directory);
    QFETCH(QString, fileName);
    QFETCH(bool, altered);
    QCOMPARE(windowsAltersName(directory, fileName), altered);
}

QTEST_APPLESS_MAIN(tst_WindowsName)
#include "tst_windowsname.moc"
