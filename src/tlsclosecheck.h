// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef TLSCLOSECHECK_H
#define TLSCLOSECHECK_H

// Whether the TLS backend this process runs with can lose the end of what the
// server sent just before closing the connection. Qt's Schannel backend (the
// Windows one) as released frees its context on the close without decrypting
// the records still waiting (up to tens of KB); the project's Qt builds carry
// a fix, which marks itself with an exported symbol. Everywhere else, and with
// that mark, false. Asked after a transfer, when Qt 6 has loaded its backend.
bool tlsMayLoseEndAtClose();

#endif // TLSCLOSECHECK_H
