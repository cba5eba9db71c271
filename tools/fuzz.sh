#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs them side by side:
#   tools/fuzz.sh [seconds per target, default 60] [ctest -R pattern]
# What a run learns stays in build-fuzz/fuzz-corpus/<target> for the next run;
# a finding is written to build-fuzz/fuzz-findings/<target>/ and fails its test.
# The corpus of real files is read in place from ../shared/corpus beside the
# project (or CELVO_CORPUS_DIR), and the peers' books from
# ../shared/corpus-peers, ../shared/corpus-peers-new and
# ../shared/corpus-peers-next (or CELVO_CORPUS_PEERS_DIR,
# CELVO_CORPUS_PEERS_NEW_DIR and CELVO_CORPUS_PEERS_NEXT_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
pattern="${2:-}"
corpus="${CELVO_CORPUS_DIR:-$root/../shared/corpus}"
if [ -d "$corpus" ]; then corpus="$(cd "$corpus" && pwd)"; else corpus=""; fi
peers="${CELVO_CORPUS_PEERS_DIR:-$root/../shared/corpus-peers}"
if [ -d "$peers" ]; then peers="$(cd "$peers" && pwd)"; else peers=""; fi
peers_new="${CELVO_CORPUS_PEERS_NEW_DIR:-$root/../shared/corpus-peers-new}"
if [ -d "$peers_new" ]; then peers_new="$(cd "$peers_new" && pwd)"; else peers_new=""; fi
peers_next="${CELVO_CORPUS_PEERS_NEXT_DIR:-$root/../shared/corpus-peers-next}"
if [ -d "$peers_next" ]; then peers_next="$(cd "$peers_next" && pwd)"; else peers_next=""; fi
jobs="$(nproc 2>/dev/null || echo 2)"
dir="$root/build-fuzz"
bash "$root/tools/build.sh" "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCELVO_FUZZ=ON -DCELVO_FUZZ_SECONDS="$seconds" -DCELVO_CORPUS_DIR="$corpus" \
  -DCELVO_CORPUS_PEERS_DIR="$peers" -DCELVO_CORPUS_PEERS_NEW_DIR="$peers_new" -DCELVO_CORPUS_PEERS_NEXT_DIR="$peers_next"
status=0
(cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error ${pattern:+-R "$pattern"}) || status=1
# Executions per second and coverage reached by each target.
log="$dir/Testing/Temporary/LastTest.log"
if [ -f "$log" ]; then
  awk '/^[0-9]+\/[0-9]+ Test: /{name=$3}
       /^#[0-9]+ +DONE /{line=$0}
       /stat::average_exec_per_sec/{eps=$2}
       /stat::number_of_executed_units/{runs=$2}
       /^<end of output>/{ if (name != "") { match(line, /cov: [0-9]+ ft: [0-9]+ corp: [0-9]+\/[0-9a-zA-Z]+/);
           printf "%-28s %10s runs %7s exec/s  %s\n", name, runs, eps, substr(line, RSTART, RLENGTH) }
           name=""; line=""; eps=""; runs="" }' "$log"
fi
exit $status
