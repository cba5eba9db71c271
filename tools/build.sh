#!/usr/bin/env bash
# Configures and builds one build tree: tools/build.sh <build-dir> [cmake options...]
# CELVO_BUILD_TARGETS, when set, names the targets to build (separated by
# spaces) in place of all of them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for t in ${CELVO_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
