#!/usr/bin/env bash
# Valgrind's memcheck over the unit tests and the transcript cases (all but
# the graphics group, whose Qt module would dominate the time):
#   tests/valgrind/run.sh [BUILD_DIR]
# BUILD_DIR (default build) holds a build without the sanitizers. Fails on
# the first memory error or differing transcript.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=$(nproc)
memcheck=(valgrind -q --error-exitcode=1 --main-stacksize=134217728)
status=0

echo "-- unit tests"
# The interrupt cases of the circular-list walk wait on a second thread,
# which Valgrind's serialised threads make take minutes; ASan covers them.
"${memcheck[@]}" "$build/tests/unit_tests" --gtest_brief=1 \
  --gtest_filter=-Limits.CircularListsEndOrGiveWayToAnInterrupt || status=1

echo "-- transcripts"
export VELK_BINARY=$build/velk
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
cd "$root/tests/transcripts"
find . -name '*.transcript' -not -path './graphics/*' | sed 's|^\./||' | sort |
  xargs -P "$jobs" -I{} bash -c '
    log="$2/$(echo "$1" | tr / _).log"
    if python3 ../transcript.py "$3" "$PWD/$1" > "$log" 2>&1; then echo "ok   $1"; else echo "FAIL $1"; cat "$log"; fi
  ' _ {} "$logs" "$root/tests/valgrind/velk-memcheck" > "$logs/summary"
grep -v '^ok ' "$logs/summary" && status=1
echo "$(grep -c '^ok ' "$logs/summary") transcripts clean under memcheck"
exit $status
