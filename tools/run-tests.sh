#!/usr/bin/env bash
# Every test: installs what is missing, builds the project under
# AddressSanitizer with UndefinedBehaviorSanitizer and plain, runs each test
# through CTest in its home build (tests/CMakeLists.txt: the sanitizer build
# for all but the few that need the plain one), after a short run of each
# fuzz target (a third build, with clang; tools/fuzz.sh runs them for
# longer). The plain build makes only what its tests need. The corpus of
# real files is taken from ../shared/corpus beside the project when present
# (or from CELVO_CORPUS_DIR), and the folders of real books in the malformed
# forms the peers open from ../shared/corpus-peers,
# ../shared/corpus-peers-new and ../shared/corpus-peers-next (or from
# CELVO_CORPUS_PEERS_DIR, CELVO_CORPUS_PEERS_NEW_DIR and
# CELVO_CORPUS_PEERS_NEXT_DIR): the corpus tests take the books of all four,
# those of the three peers' folders by the same rules (the third may hold
# none: its books move to the second once they load). The
# output ends with the ten slowest tests and the counts of tests passed,
# skipped and failed; a skipped test (something it needs is missing) fails
# the command unless CELVO_ALLOW_SKIPS=1 is set.
#
# CELVO_LONG=1 runs the long form: every test in both builds (the plain one
# built whole) and each fuzz target for five minutes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/install-deps.sh"
corpus="${CELVO_CORPUS_DIR:-$root/../shared/corpus}"
if [ -d "$corpus" ]; then
  corpus="$(cd "$corpus" && pwd)"
else
  echo "corpus folder $corpus not found: the tests over real files will be skipped, which fails the command"
  corpus=""
fi
peers="${CELVO_CORPUS_PEERS_DIR:-$root/../shared/corpus-peers}"
if [ -d "$peers" ]; then
  peers="$(cd "$peers" && pwd)"
else
  echo "peers' corpus folder $peers not found: the corpus tests will be skipped, which fails the command"
  peers=""
fi
peers_new="${CELVO_CORPUS_PEERS_NEW_DIR:-$root/../shared/corpus-peers-new}"
if [ -d "$peers_new" ]; then
  peers_new="$(cd "$peers_new" && pwd)"
else
  echo "peers' second corpus folder $peers_new not found: the corpus tests will be skipped, which fails the command"
  peers_new=""
fi
peers_next="${CELVO_CORPUS_PEERS_NEXT_DIR:-$root/../shared/corpus-peers-next}"
if [ -d "$peers_next" ]; then
  peers_next="$(cd "$peers_next" && pwd)"
else
  echo "peers' third corpus folder $peers_next not found: the corpus tests will be skipped, which fails the command"
  peers_next=""
fi
jobs="$(nproc 2>/dev/null || echo 2)"
# Each fuzz target first runs all its seeds, then mutates them for a minute
# on eight cores or more; on fewer, for a share of the minute (at least 15 s),
# so that the fuzz step takes about two minutes on any machine.
fuzz_seconds=$(( jobs >= 8 ? 60 : (jobs * 60 / 8 < 15 ? 15 : jobs * 60 / 8) ))
long="${CELVO_LONG:-0}"
[ "$long" = "0" ] || long=1
if [ "$long" = 1 ]; then fuzz_seconds=300; fi
# Line tables only: enough for every sanitizer and crash report, and the
# three builds compile faster than with full debug info. The sanitizer build
# keeps the asserts (no NDEBUG): it checks the invariants the code states.
# The fuzz targets are built at -O1, as libFuzzer's own guide builds them:
# they run for a set time, so a lighter optimisation costs them no cases,
# and it compiles faster than -O2.
fuzz_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
asan_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1")
bash "$root/tools/build.sh" "$root/build-asan" "${asan_flags[@]}" -DCELVO_SANITIZE=ON -DCELVO_TESTS=ON -DCELVO_CORPUS_DIR="$corpus" \
  -DCELVO_CORPUS_PEERS_DIR="$peers" -DCELVO_CORPUS_PEERS_NEW_DIR="$peers_new" -DCELVO_CORPUS_PEERS_NEXT_DIR="$peers_next"
# The plain build is built as the rock is (Release), through ccache, whose
# cache the install test hands to `luarocks make`: the rock's build then
# compiles nothing that this build compiled already. Both leave the locale
# out of ccache's key (CCACHE_SLOPPINESS=locale), since the tests run under
# LC_ALL=C.UTF-8 whatever the locale of the build, and a key that held it
# would make the rock compile every file again.
plain_targets=celvo_plain_tests
if [ "$long" = 1 ]; then plain_targets=all; fi
CELVO_BUILD_TARGETS="$plain_targets" CCACHE_DIR="$root/build/ccache" CCACHE_BASEDIR="$root" CCACHE_SLOPPINESS=locale \
  CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache \
  bash "$root/tools/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DCELVO_SANITIZE=OFF \
  -DCELVO_TESTS=ON -DCELVO_CORPUS_DIR="$corpus" -DCELVO_CORPUS_PEERS_DIR="$peers" \
  -DCELVO_CORPUS_PEERS_NEW_DIR="$peers_new" -DCELVO_CORPUS_PEERS_NEXT_DIR="$peers_next"
bash "$root/tools/build.sh" "$root/build-fuzz" "${fuzz_flags[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCELVO_FUZZ=ON -DCELVO_FUZZ_SECONDS="$fuzz_seconds" -DCELVO_CORPUS_DIR="$corpus" \
  -DCELVO_CORPUS_PEERS_DIR="$peers" -DCELVO_CORPUS_PEERS_NEW_DIR="$peers_new" -DCELVO_CORPUS_PEERS_NEXT_DIR="$peers_next"
# Each run writes its results as JUnit XML; tools/test-summary.py ends the
# output with the counts of every run and the reason of every skipped test,
# and fails the command when a test failed or, unless CELVO_ALLOW_SKIPS is
# set, when one was skipped.
run_ctest() {  # <build folder> <label, or "" for every test> [VAR=value...]
  local dir="$1" label="$2"
  shift 2
  local select=()
  if [ -n "$label" ] && [ "$long" = 0 ]; then select=(-L "^$label\$"); fi
  rm -f "$dir/ctest-results.xml"
  (cd "$dir" && env "$@" ctest -j "$jobs" "${select[@]}" --output-on-failure --no-tests=error \
     --output-junit "$dir/ctest-results.xml" --test-output-size-passed 65536) || true
}
echo "== fuzz targets, $fuzz_seconds s each, side by side"
run_ctest "$root/build-fuzz" ""
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
run_ctest "$root/build-asan" sanitized ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== tests in the plain build"
run_ctest "$root/build" plain
exec /usr/bin/python3 "$root/tools/test-summary.py" \
  "fuzz targets=$root/build-fuzz/ctest-results.xml" \
  "tests under AddressSanitizer and UBSan=$root/build-asan/ctest-results.xml" \
  "tests in the plain build=$root/build/ctest-results.xml"
