# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash

# Sourced by the scripts: the releases as CHANGELOG.md records them, in
# headings such as "## 1.2.0 (2026-12-23, commit b97bd802d5b0)". A clone has no
# tags, so the changelog's commit is what names a release's source.

# Prints "VERSION COMMIT" of release $1 (a version such as 1.2.0), or of the
# last release without an argument; fails if the changelog has none.
release_entry() {
    local changelog
    changelog="$(git rev-parse --show-toplevel 2>/dev/null || pwd)/CHANGELOG.md"
    sed -n -E 's/^## ([0-9]+\.[0-9]+\.[0-9]+) \([0-9]{4}-[0-9]{2}-[0-9]{2}, commit ([0-9a-f]{7,40})\)$/\1 \2/p' \
        "$changelog" | awk -v want="${1:-}" 'want == "" || $1 == want { print; found = 1; exit } END { exit !found }'
}

# Prints the full commit of release $1 (or of the last release), checked to
# exist in this repository.
release_commit() {
    local entry
    entry=$(release_entry "${1:-}") || {
        echo "CHANGELOG.md records no release ${1:-}" >&2
        return 1
    }
    git rev-parse --verify --quiet "${entry#* }^{commit}" || {
        echo "release ${entry% *}: commit ${entry#* } is not in this repository" >&2
        return 1
    }
}
