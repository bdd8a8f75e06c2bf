// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "fetchwindow.h"

#include <remotefetcher.h>

#include <QtCore/QDir>
#include <QtCore/QTime>
#include <QtCore/QTimer>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

// The bar counts in thousandths: QProgressBar takes int, and sizes do not fit.
static constexpr int BarSteps = 1000;

FetchWindow::FetchWindow(const QString &directory, QWidget *parent)
    : QWidget(parent)
    , m_directory(directory)
    , m_url(new QLineEdit(this))
    , m_download(new QPushButton(tr("Download"), this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_bar(new QProgressBar(this))
    , m_status(new QLabel(tr("Ready."), this))
    , m_clock(new QLabel(this))
{
    setWindowTitle(tr("widgetfetch"));
    m_url->setPlaceholderText(tr("https://…"));
    m_cancel->setEnabled(false);
    m_bar->setRange(0, BarSteps);
    m_bar->setValue(0);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("URL:"), this), 0, 0);
    layout->addWidget(m_url, 0, 1, 1, 2);
    layout->addWidget(m_bar, 1, 0, 1, 3);
    layout->addWidget(m_download, 2, 1);
    layout->addWidget(m_cancel, 2, 2);
    layout->addWidget(m_status, 3, 0, 1, 3);
    layout->addWidget(new QLabel(tr("Clock:"), this), 4, 0);
    layout->addWidget(m_clock, 4, 1, 1, 2);
    layout->setColumnStretch(1, 1);
    resize(520, sizeHint().height());

    connect(m_download, &QPushButton::clicked, this, &FetchWindow::startDownload);
    connect(m_url, &QLineEdit::returnPressed, m_download, &QPushButton::click);
    connect(m_cancel, &QPushButton::clicked, this, &FetchWindow::cancel);
    connect(m_bar, &QProgressBar::valueChanged, this, &FetchWindow::barMoved);

    auto clock = new QTimer(this);
    clock->setInterval(100);
    connect(clock, &QTimer::timeout, this, &FetchWindow::tick);
    clock->start();
    tick();
}

void FetchWindow::download(const QString &url)
{
    m_url->setText(url);
    m_download->click();
}

void FetchWindow::pressCancel()
{
    m_cancel->click();
}

QString FetchWindow::resultName(int result)
{
    switch (result) {
    case RemoteFetcher::Success:
        return QStringLiteral("Success");
    case RemoteFetcher::TransferError:
        return QStringLiteral("TransferError");
    case RemoteFetcher::TimedOut:
        return QStringLiteral("TimedOut");
    case RemoteFetcher::FileOpenError:
        return QStringLiteral("FileOpenError");
    }
    return QStringLiteral("unknown");
}

void FetchWindow::startDownload()
{
    const QString url = m_url->text().trimmed();
    // A fetcher per download, so that Cancel can delete it.
    auto fetcher = new RemoteFetcher;
    m_fetcher = fetcher;
    connect(fetcher, &RemoteFetcher::sigProgress, this, &FetchWindow::showProgress);
    const QString name = fetcher->getNameByUrl(url);

    m_url->setEnabled(false);
    m_download->setEnabled(false);
    m_cancel->setEnabled(true);
    m_bar->setValue(0);
    m_status->setText(tr("Downloading %1…").arg(name));
    Q_EMIT downloadStarted();

    // Blocks until the transfer has ended; clicks, the clock and the
    // progress signal are handled in the meantime.
    QString message;
    const int result = fetcher->downloadFile(name, url, m_directory, message);

    // Cancel may have deleted the fetcher during the call: from here on only
    // the guarded pointer is used.
    if (m_fetcher)
        m_fetcher->deleteLater();
    const QString text
        = result == RemoteFetcher::Success ? tr("saved %1").arg(QDir(m_directory).filePath(name)) : message;
    const QString status = QStringLiteral("%1 (%2): %3").arg(resultName(result)).arg(result).arg(text);
    m_status->setText(status);
    m_url->setEnabled(true);
    m_download->setEnabled(true);
    m_cancel->setEnabled(false);
    Q_EMIT downloadEnded(status);
}

// Deleting the fetcher ends its running call with TransferError and keeps
// what has arrived in the file.
void FetchWindow::cancel()
{
    m_cancel->setEnabled(false);
    if (m_fetcher)
        m_fetcher->deleteLater();
}

void FetchWindow::showProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesTotal > 0) {
        m_bar->setRange(0, BarSteps);
        m_bar->setValue(int(bytesReceived * BarSteps / bytesTotal));
    } else {
        m_bar->setRange(0, 0); // size unknown: a busy bar
    }
}

void FetchWindow::tick()
{
    const QTime now = QTime::currentTime();
    const QString time = QStringLiteral("%1.%2").arg(now.toString(QStringLiteral("hh:mm:ss"))).arg(now.msec() / 100);
    m_clock->setText(time);
    Q_EMIT clockTicked(time);
}
