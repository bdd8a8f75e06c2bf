# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# shellcheck shell=bash
# Sourced by scripts/test and scripts/test-windows: stages that all run even
# when an earlier one failed, and a closing summary of them.
#   stage NAME COMMAND [ARG...]   runs the command under a "== NAME" heading
#   stage_note LINE               adds a line of its own to the summary
#   stages_summary                prints the summary and the total time, and
#                                 returns 1 if any stage failed
_stagesSummary=()
_stagesFailed=0
_stagesStart=$SECONDS

_stages_duration() {
    local s=$1
    if [ "$s" -ge 60 ]; then printf '%d min %d s' $((s / 60)) $((s % 60)); else printf '%d s' "$s"; fi
}

stage() {
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    if "$@"; then
        _stagesSummary+=("passed  $name ($(_stages_duration $((SECONDS - start))))")
    else
        _stagesSummary+=("FAILED  $name ($(_stages_duration $((SECONDS - start))))")
        _stagesFailed=1
    fi
}

stage_note() {
    _stagesSummary+=("$1")
}

stages_summary() {
    echo "== summary"
    printf '%s\n' "${_stagesSummary[@]}"
    if [ "$_stagesFailed" = 0 ]; then
        echo "all stages passed in $(_stages_duration $((SECONDS - _stagesStart)))"
    else
        echo "FAILED: some stages failed; $(_stages_duration $((SECONDS - _stagesStart))) in all"
    fi
    return "$_stagesFailed"
}
