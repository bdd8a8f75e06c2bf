// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef TEXTS_H
#define TEXTS_H

#include <QtCore/QString>

// Everything remotefetch says in its own words, apart from the one-line
// descriptions of its options. A text with %1... takes its arguments at the
// call site with .arg(). Texts that come from the library (the network
// library's error texts, "File Open Error.") are passed on as they are.
namespace Texts {

constexpr QLatin1String
    helpDescription("Downloads each URL into a file named after the URL's path (\"package.gz\"\n"
                    "if the path has no name), or into the path given with -o (\"-\" for standard\n"
                    "output, byte for byte). --text prints the body as text instead: UTF-8, cut at\n"
                    "the first zero byte. Progress goes to standard error: a line redrawn in place\n"
                    "on a terminal, fitted to its width, or one summary line per file otherwise.\n"
                    "\n"
                    "A download goes to a temporary file that the tool creates and holds open\n"
                    "beside the target, and replaces the target only when it is complete: a\n"
                    "failure, a time-out or an interruption leaves an existing file exactly as it\n"
                    "was. A new file gets the mode the umask gives; a replaced file of your own\n"
                    "keeps its permissions. A symbolic link at the target is replaced by the\n"
                    "file, and the file it pointed to is left alone. A FIFO or a device at a name\n"
                    "taken from a URL is refused; named with -o (/dev/null, a FIFO that a process\n"
                    "reads) it is written as the data comes, as is standard output with -o -.\n"
                    "--keep-partial keeps what arrived as NAME.part beside the target. A run\n"
                    "removes the temporary files that killed runs left in its directory. -d\n"
                    "does not create a missing directory. Two URLs that would be saved under the\n"
                    "same name are refused before anything is fetched.\n"
                    "Redirects (3xx) are not followed: the message names where the answer\n"
                    "points, and the target is left as it was. A password in a URL is never\n"
                    "printed. Control and invisible characters in what the tool prints are\n"
                    "shown as escapes (\\x1b, \\u202e); a name taken from a URL that holds one is\n"
                    "refused before anything is fetched.\n"
                    "\n"
                    "Proxies come from the environment, as curl reads them: http_proxy for http\n"
                    "URLs, https_proxy or HTTPS_PROXY for https URLs, no_proxy or NO_PROXY for\n"
                    "the hosts reached directly (a comma list of names, domain suffixes and\n"
                    "addresses; \"*\" for all). localhost and loopback addresses are always\n"
                    "reached directly. HTTPS trusts the system's certificate authorities and\n"
                    "those given with --cacert; SSL_CERT_FILE and SSL_CERT_DIR are not read.");
// Exit statuses and examples, after the options; %1 is the program's name.
// help2man turns the two headings into sections of the manual page.
constexpr QLatin1String helpEpilogue("\n"
                                     "Exit status:\n"
                                     "  0    success\n"
                                     "  1    network, TLS, HTTP or write error, or a redirect\n"
                                     "  2    usage error\n"
                                     "  3    time-out: 10 s without data, the answer's headers counting as\n"
                                     "       data (10 s in all for --text); a network outage that leaves 10 s\n"
                                     "       of silence ends so too: run the command again\n"
                                     "  4    the target file cannot be written\n"
                                     "  130  interrupted by SIGINT (Ctrl-C); 143 by SIGTERM\n"
                                     "With several URLs it goes on after a failure and exits with the first\n"
                                     "failure's status. When interrupted it stops, and ends by the signal itself.\n"
                                     "\n"
                                     "Examples:\n"
                                     "  $ %1 https://example.org/files/report.pdf\n"
                                     "  $ %1 -o /tmp/list.csv https://example.org/export\n"
                                     "  $ %1 -o - https://example.org/data.bin | sha256sum\n"
                                     "  $ %1 --keep-partial https://example.org/big.iso\n"
                                     "  $ %1 --cacert ca.pem https://intranet.example/setup.exe\n"
                                     "  $ %1 --text https://example.org/version.txt\n");

constexpr QLatin1String seeHelp("%1 (see --help)"); // a usage error
constexpr QLatin1String noUrl("no URL given");
constexpr QLatin1String outputTakesOneUrl("-o takes one URL only");
constexpr QLatin1String outputExcludesRandomName("-o and --random-name exclude each other");
constexpr QLatin1String outputExcludesDirectory("-o takes a path of its own; -d is for names taken from URLs");
constexpr QLatin1String textSavesNoFile("--text saves no file: it takes no -o, -d, --random-name or --keep-partial");
constexpr QLatin1String noHost("%1: the URL has no host"); // the URL
constexpr QLatin1String invalidUrl("%1: the URL is not valid (a password with '#', '/' or '?' needs them "
                                   "written %23, %2F, %3F)"); // the URL
constexpr QLatin1String sameTarget("%1 and %2 would both be saved as %3"); // two URLs, the path
// A name taken from a URL that would be shown with an escape: %1 the URL,
// %2 the path.
constexpr QLatin1String nameNotShown("%1: cannot save to %2: the name holds a control or invisible character "
                                     "(name the file with -o or --random-name)");

// The library has a text of its own only for a file download's time-out;
// these say for both kinds what the 10 s measured.
constexpr QLatin1String timedOutWhole("timed out: no complete answer within 10 s");
constexpr QLatin1String timedOutNoData("timed out: no data for 10 s");
constexpr QLatin1String interrupted("interrupted by %1"); // the interruption's name
constexpr QLatin1String throughProxy("%1 (through the proxy %2)"); // the failure, the proxy
constexpr QLatin1String keptPartial("kept the partial file %1"); // the path
constexpr QLatin1String cannotRemove("cannot remove the partial file %1: %2"); // the path, the cause

// Why a target cannot be written, found by the tool before the download.
constexpr QLatin1String cannotSave("cannot save to %1: %2"); // the path, the cause
constexpr QLatin1String noDirectory("no directory %1");
constexpr QLatin1String notADirectory("%1 is not a directory");
constexpr QLatin1String isDirectory("it is a directory");
constexpr QLatin1String nameTooLong("the file name is too long");
constexpr QLatin1String notWritable("the file is not writable");
constexpr QLatin1String notRegularFile("it is not a regular file (name it with -o to write into it)");
constexpr QLatin1String noReader("no process is reading the FIFO");
constexpr QLatin1String temporaryTakenAway("someone else removed the temporary file");
constexpr QLatin1String standardOutput("standard output");
constexpr QLatin1String writeFailed("the write failed");

// What Windows would do with a name instead of saving a file under it.
constexpr QLatin1String trailingDotOrSpace("Windows drops a trailing dot or space from a name");
constexpr QLatin1String deviceName("%1 is a device name on Windows"); // the name's first part
constexpr QLatin1String reservedCharacter("Windows does not take %1 in a name"); // the character

} // namespace Texts

#endif // TEXTS_H
