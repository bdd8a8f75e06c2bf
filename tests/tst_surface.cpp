// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchermembers.h"
#include "remotefetcher.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

// The class's meta-object and naming utilities: what a host links against and
// calls without any network.
class tst_Surface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void objectIdentity();
    void metaMethods();
    void getNameByUrl_data();
    void getNameByUrl();
    void getRandomName();
};

void tst_Surface::objectIdentity()
{
    auto fetcher = new RemoteFetcher;
    QSignalSpy progress(fetcher, &RemoteFetcher::sigProgress);
    QVERIFY(members(*fetcher).allNull());
    QCOMPARE(fetcher->parent(), nullptr);
    QCOMPARE(qobject_cast<RemoteFetcher *>(static_cast<QObject *>(fetcher)), fetcher);
    QVERIFY(fetcher->inherits("RemoteFetcher"));
    QVERIFY(fetcher->inherits("QObject"));
    QCOMPARE(fetcher->metaObject()->className(), "RemoteFetcher");
    QCOMPARE(fetcher->metaObject()->superClass(), &QObject::staticMetaObject);
    delete fetcher;
    QCOMPARE(progress.count(), 0);
}

void tst_Surface::metaMethods()
{
    const QMetaObject &meta = RemoteFetcher::staticMetaObject;
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 3);
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), 0);
    QCOMPARE(meta.constructorCount(), 0);

    const struct
    {
        const char *signature;
        QMetaMethod::MethodType type;
        QMetaMethod::Access access;
    } expected[] = {
        // moc records qint64 by its underlying name
        {"sigProgress(qlonglong,qlonglong)", QMetaMethod::Signal, QMetaMethod::Public},
        {"slotHttpReadyRead()", QMetaMethod::Slot, QMetaMethod::Private},
        {"slotDownloadProgress(qlonglong,qlonglong)", QMetaMethod::Slot, QMetaMethod::Private},
    };
    for (int i = 0; i < 3; ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        QCOMPARE(method.methodSignature(), QByteArray(expected[i].signature));
        QCOMPARE(method.methodType(), expected[i].type);
        QCOMPARE(method.access(), expected[i].access);
        QCOMPARE(method.returnType(), int(QMetaType::Void));
        if (method.parameterCount() == 2)
            QCOMPARE(method.parameterNames(), (QList<QByteArray>{"bytesReceived", "bytesTotal"}));
    }
}

void tst_Surface::getNameByUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "http://example.com/files/setup.exe"
                           << "setup.exe";
    QTest::newRow("escape, query, fragment") << "https://example.com/files/my%20setup.exe?lang=en&x=/y.zip#part/2"
                                             << "my setup.exe";
    QTest::newRow("encoded slash is a separator") << "http://h/a%2Fb.txt"
                                                  << "b.txt";
    QTest::newRow("no extension") << "http://h/download/latest"
                                  << "latest";
    QTest::newRow("root path") << "http://example.com/"
                               << "package.gz";
    QTest::newRow("empty path") << "http://example.com"
                                << "package.gz";
    QTest::newRow("trailing slash") << "http://example.com/files/"
                                    << "package.gz";
    QTest::newRow("empty string") << ""
                                  << "package.gz";
    QTest::newRow("relative text") << "just-a-name.bin"
                                   << "just-a-name.bin";
    QTest::newRow("non-ASCII") << "http://h/%C3%BCber.txt"
                               << QString::fromUtf8("\xc3\xbc"
                                                    "ber.txt");
}

void tst_Surface::getNameByUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(RemoteFetcher().getNameByUrl(url), name);
}

void tst_Surface::getRandomName()
{
    const RemoteFetcher fetcher;
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{10}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString name = fetcher.getRandomName();
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
        seen.insert(name);
    }
    QCOMPARE(seen.size(), 200);
}

QTEST_GUILESS_MAIN(tst_Surface)
#include "tst_surface.moc"
