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

// The line under the synopsis in --help; what the tool does in full is in
// the manual page's description (remotefetch.h2m) and the README.
constexpr QLatin1String helpDescription("Downloads each URL into a file named after it, or as -o says.");
// Exit statuses and examples, after the options; %1 is the program's name.
// help2man turns the two headings into sections of the manual page.
constexpr QLatin1String helpEpilogue("\n"
                                     "Exit status:\n"
                                     "  0    success\n"
                                     "  1    another failure: a failed write, a redirect not followed, a broken\n"
                                     "       answer\n"
                                     "  2    usage error\n"
                                     "  3    time-out: 10 s without data, the answer's headers counting as\n"
                                     "       data (10 s in all for --text); a network outage that leaves 10 s\n"
                                     "       of silence ends so too: run the command again, or use --retry\n"
                                     "  4    the target file cannot be written\n"
                                     "  5    the server answered with an HTTP error status (4xx, 5xx)\n"
                                     "  6    TLS failure: the handshake failed, the certificate not trusted\n"
                                     "  7    network failure: connection refused or lost, host not found, or\n"
                                     "       the proxy's failure\n"
                                     "  130  interrupted by SIGINT (Ctrl-C); 143 by SIGTERM\n"
                                     "With --retry, the status of the last try. With several URLs it goes on\n"
                                     "after a failure and exits with the status of the first URL, in the order\n"
                                     "given, that failed. When interrupted it stops, every download at once\n"
                                     "with -P, and ends by the signal itself.\n"
                                     "\n"
                                     "Examples:\n"
                                     "  $ %1 https://example.org/files/report.pdf\n"
                                     "  $ %1 -d downloads -o list.csv https://example.org/export\n"
                                     "  $ %1 -o - https://example.org/data.bin | sha256sum\n"
                                     "  $ %1 --retry 5 https://example.org/big.iso\n"
                                     "  $ %1 -P 8 -i urls.txt\n"
                                     "  $ %1 --cacert ca.pem https://intranet.example/setup.exe\n"
                                     "  $ %1 --text https://example.org/version.txt\n");

constexpr QLatin1String seeHelp("%1 (see --help)"); // a usage error
constexpr QLatin1String noUrl("no URL given");
constexpr QLatin1String moreOutputsThanUrls("%1 -o for %2 URLs: each -o names the file of one URL, in order");
constexpr QLatin1String standardOutputTakesOneUrl("-o - (standard output) takes one URL only");
constexpr QLatin1String dispositionExcludesRandomName("-J and --random-name exclude each other");
constexpr QLatin1String outputExcludesRandomName("-o and --random-name exclude each other");
constexpr QLatin1String
    absoluteOutputExcludesDirectory("-d joins only a relative -o path; an absolute one or \"-\" takes no -d");
constexpr QLatin1String textExcludesParallel("--text prints the bodies in order: it takes no -P");
constexpr QLatin1String notANumber("%1 takes a whole number from %2 on, not \"%3\""); // option, minimum, value
constexpr QLatin1String cannotReadList("cannot read the URL list %1: %2"); // the path, the cause
constexpr QLatin1String
    textSavesNoFile("--text saves no file: it takes no -o, -d, --random-name, --keep-partial, -c, -J or -R");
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
// Kept the earlier .part beside the target, which was longer than this try's:
// the path, its size, this try's size.
constexpr QLatin1String keptLongerPartial("kept the longer partial file %1 (%2 bytes); this try's %3 bytes were "
                                          "not kept");

// Redirects and retries, each said on a line of its own.
constexpr QLatin1String serverReplied("server replied: %1"); // the reason phrase, or the status without one
constexpr QLatin1String redirected("redirected (%1) to %2"); // the status, the target
constexpr QLatin1String redirectNotHttp("not following the redirect to %1: only http and https URLs are followed");
constexpr QLatin1String redirectDowngrade("not following the redirect from https to http: %1"); // the target
constexpr QLatin1String tooManyRedirects("one redirect more than --max-redirs %1 allows"); // the limit
constexpr QLatin1String redirectLoop("redirect loop: %1 was asked for before"); // the target
// The failure, the retry's number, the retries in all, the delay ("1 s", "5 ms").
constexpr QLatin1String retrying("%1; retry %2 of %3 in %4");
// A parallel run's summary line on a terminal: done, of all, running, then
// ", N failed" if any, and the bytes.
constexpr QLatin1String parallelStatus("%1 of %2 done, %3 running%4, %5");
constexpr QLatin1String parallelFailed(", %1 failed");

// Why a target cannot be written, found by the tool before the download.
constexpr QLatin1String cannotSave("cannot save to %1: %2"); // the path, the cause
constexpr QLatin1String noDirectory("no directory %1");
constexpr QLatin1String notADirectory("%1 is not a directory");
constexpr QLatin1String isDirectory("it is a directory");
constexpr QLatin1String nameTooLong("the file name is too long");
constexpr QLatin1String notWritable("the file is not writable");
constexpr QLatin1String notRegularFile("it is not a regular file (name it with -o to write into it)");
constexpr QLatin1String othersDevice("it belongs to another user, in a directory others can write");
constexpr QLatin1String noReader("no process is reading the FIFO");
constexpr QLatin1String temporaryTakenAway("someone else removed the temporary file");
constexpr QLatin1String standardOutput("standard output");
// Why -c does not take over a kept partial file.
constexpr QLatin1String partialNotOwn("it is not a regular file of yours with one link");
constexpr QLatin1String partialHeld("another run holds it");
constexpr QLatin1String writeFailed("the write failed");

// What -c does with the partial file beside the target: the path, and the
// bytes it holds or why it is not continued.
constexpr QLatin1String continuing("continuing %1 after %2 bytes");
constexpr QLatin1String notContinuing("not continuing %1: %2; starting over");
constexpr QLatin1String noValidatorKept("no validator (ETag or Last-Modified) was kept for it");
constexpr QLatin1String startingOver("%1: the server sent the whole resource (it changed, or takes no ranges): "
                                     "starting over");
constexpr QLatin1String keptToContinue("kept the partial file %1 (%2 bytes): -c continues it");

// Why -J saves under the URL's name after all: the server's name, why, the
// name used.
constexpr QLatin1String dispositionNotUsed("not saving under the server's name %1: %2; saving as %3");
constexpr QLatin1String nameHoldsHidden("it holds a control or invisible character");
constexpr QLatin1String nameOfTemporary("it is the tool's name for a temporary file");
constexpr QLatin1String nameTaken("a file of that name exists");
constexpr QLatin1String nameOfAnotherUrl("another URL of this run is saved under it");
// Why -R left a file with the time of its download: the path, the cause.
constexpr QLatin1String remoteTimeNotSet("not giving %1 the server's time: %2");
constexpr QLatin1String noLastModified("the answer has no Last-Modified");
constexpr QLatin1String notADate("its Last-Modified is not a date: %1"); // the value

// What Windows would do with a name instead of saving a file under it.
constexpr QLatin1String trailingDotOrSpace("Windows drops a trailing dot or space from a name");
constexpr QLatin1String deviceName("%1 is a device name on Windows"); // the name's first part
constexpr QLatin1String reservedCharacter("Windows does not take %1 in a name"); // the character

} // namespace Texts

#endif // TEXTS_H
