// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef FETCHWINDOW_H
#define FETCHWINDOW_H

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class RemoteFetcher;

// A URL field, Download and Cancel, a progress bar and a status line. The
// download is one blocking call; the window stays alive during it because
// the call keeps the event loop running, as the ticking clock shows.
class FetchWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FetchWindow(const QString &directory, QWidget *parent = nullptr);

    // Puts url into the field and presses Download.
    void download(const QString &url);
    void pressCancel();

    // The name of a result code, as the header spells it.
    static QString resultName(int result);

Q_SIGNALS:
    void downloadStarted();
    void downloadEnded(const QString &status);
    void barMoved(int value);
    void clockTicked(const QString &time);

private:
    void startDownload();
    void cancel();
    void showProgress(qint64 bytesReceived, qint64 bytesTotal);
    void tick();

    const QString m_directory;
    QLineEdit *m_url;
    QPushButton *m_download;
    QPushButton *m_cancel;
    QProgressBar *m_bar;
    QLabel *m_status;
    QLabel *m_clock;
    // Cancel deletes the fetcher while its call runs; the pointer clears.
    QPointer<RemoteFetcher> m_fetcher;
};

#endif // FETCHWINDOW_H
