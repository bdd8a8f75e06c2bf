// remotefetch: downloads URLs with RemoteFetcher, as any host application would.

#include "progressprinter.h"

#include <remotefetcher.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

enum ExitStatus {
    Success = 0,
    NetworkError = 1, // -4: connection, TLS, HTTP status, or a failed write
    UsageError = 2,
    TimedOut = 3,     // -5
    CannotOpen = 4,   // -6
};

int exitStatusFor(int result)
{
    switch (result) {
    case 0: return Success;
    case -5: return TimedOut;
    case -6: return CannotOpen;
    default: return NetworkError;
    }
}

void printError(const QString &text)
{
    std::fprintf(stderr, "remotefetch: %s\n", qPrintable(text));
}

struct Options {
    QStringList urls;
    QString directory;
    QString outputName;
    bool randomName = false;
    bool text = false;
    ProgressPrinter::Mode progress = ProgressPrinter::SummaryOnly;
};

// Runs one URL per pass of the event loop, so that what each call releases
// with deleteLater is gone before the next call starts.
class Runner : public QObject
{
public:
    explicit Runner(const Options &options)
        : m_options(options)
        , m_printer(options.progress)
    {
        connect(&m_fetcher, &RemoteFetcher::sigProgress, &m_printer, &ProgressPrinter::update);
    }

    void next()
    {
        if (m_index == m_options.urls.size()) {
            QCoreApplication::exit(m_status);
            return;
        }
        const QString url = m_options.urls.at(m_index++);
        const int status = exitStatusFor(m_options.text ? fetchText(url) : download(url));
        if (m_status == Success)
            m_status = status;
        QTimer::singleShot(0, this, [this] { next(); });
    }

private:
    int fetchText(const QString &url)
    {
        QString info;
        const int result = m_fetcher.downloadInfo(info, url);
        if (result == 0) {
            const QByteArray utf8 = info.toUtf8();
            std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
            std::fflush(stdout);
        } else {
            printError(QStringLiteral("%1: %2").arg(url, result == -5 ? QStringLiteral("Connection time out.") : info));
        }
        return result;
    }

    int download(const QString &url)
    {
        QString name = m_options.outputName;
        if (name.isEmpty())
            name = m_options.randomName ? m_fetcher.getRandomName() : m_fetcher.getNameByUrl(url);
        const QString path = QDir(m_options.directory).filePath(name);
        QString message;
        m_printer.start(name);
        const int result = m_fetcher.downloadFile(name, url, m_options.directory, message);
        if (result == 0)
            m_printer.finish(path);
        else
            printError(QStringLiteral("%1: %2").arg(url, message));
        return result;
    }

    const Options m_options;
    RemoteFetcher m_fetcher;
    ProgressPrinter m_printer;
    int m_index = 0;
    int m_status = Success;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("remotefetch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(REMOTEFETCH_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Downloads each URL into a file named after the URL's path, or prints\n"
        "its body with --text.\n"
        "\n"
        "Exit status: 0 success, 1 network, TLS, HTTP or write error,\n"
        "2 usage error, 3 time-out (10 s without data; 10 s in all for --text),\n"
        "4 the target file cannot be opened. With several URLs it goes on after\n"
        "a failure and exits with the first failure's status."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption directoryOption({QStringLiteral("d"), QStringLiteral("directory")},
                                             QStringLiteral("Save into <dir> (default: current directory)."),
                                             QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Save as <name> (one URL only)."), QStringLiteral("name"));
    const QCommandLineOption randomOption(QStringLiteral("random-name"),
                                          QStringLiteral("Save under a random 10-character name."));
    const QCommandLineOption textOption(QStringLiteral("text"),
                                        QStringLiteral("Print the body to standard output instead of saving it."));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Show no progress."));
    parser.addOptions({directoryOption, outputOption, randomOption, textOption, quietOption});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("The URLs to fetch."),
                                 QStringLiteral("url..."));

    if (!parser.parse(app.arguments())) {
        printError(parser.errorText() + QStringLiteral(" (see --help)"));
        return UsageError;
    }
    if (parser.isSet(helpOption))
        parser.showHelp(Success);
    if (parser.isSet(versionOption))
        parser.showVersion();

    Options options;
    options.urls = parser.positionalArguments();
    options.directory = parser.value(directoryOption);
    options.outputName = parser.value(outputOption);
    options.randomName = parser.isSet(randomOption);
    options.text = parser.isSet(textOption);
    if (parser.isSet(quietOption))
        options.progress = ProgressPrinter::Quiet;
    else if (isatty(STDERR_FILENO))
        options.progress = ProgressPrinter::Live;

    QString usage;
    if (options.urls.isEmpty())
        usage = QStringLiteral("no URL given");
    else if (parser.isSet(outputOption) && options.urls.size() > 1)
        usage = QStringLiteral("-o takes one URL only");
    else if (parser.isSet(outputOption) && options.randomName)
        usage = QStringLiteral("-o and --random-name exclude each other");
    else if (options.text && (parser.isSet(outputOption) || options.randomName || parser.isSet(directoryOption)))
        usage = QStringLiteral("--text saves no file: it takes no -o, -d or --random-name");
    if (!usage.isEmpty()) {
        printError(usage + QStringLiteral(" (see --help)"));
        return UsageError;
    }

    Runner runner(options);
    QTimer::singleShot(0, &runner, [&runner] { runner.next(); });
    return app.exec();
}
