#!/usr/bin/env bash
# Runs one fuzz target for a bounded time: tests/fuzz/run.sh TARGET SECONDS
# [BUILD_DIR]. The build directory (default build-fuzz) must hold the fuzz
# targets. The corpus, seeded from the transcript inputs and the examples,
# grows in BUILD_DIR/fuzz-corpus/TARGET; a finding is written to
# BUILD_DIR/fuzz-findings/ and makes the script fail. To replay one, give
# the target its path; VELK_FUZZ_ECHO=1 shows the transcript.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
target=$1
seconds=$2
build=$(cd "${3:-$root/build-fuzz}" && pwd)
bin=$build/tests/fuzz
corpus=$build/fuzz-corpus/$target
findings=$build/fuzz-findings
mkdir -p "$corpus" "$findings"

# Seeds: named by their path, so that a rerun refreshes rather than adds;
# a transcript gives the lines typed in it.
while IFS= read -r -d '' f; do
  rel=${f#"$root"/}
  case $f in
    *.transcript) python3 "$root/tests/transcript.py" --typed "$f" > "$corpus/seed-${rel//\//_}" ;;
    *) cp "$f" "$corpus/seed-${rel//\//_}" ;;
  esac
done < <(find "$root/tests/transcripts" "$root/examples" \( -name '*.transcript' -o -name '*.vk' \) -not -path '*.files/*' -print0 2>/dev/null)
# Written aside and moved, so that targets run side by side read it whole.
"$bin/fuzz_dictionary" > "$build/velk.dict.$$"
mv "$build/velk.dict.$$" "$build/velk.dict"

log=$build/fuzz-$target.log
set +e
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$bin/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$build/velk.dict" -artifact_prefix="$findings/$target-" -print_final_stats=1 \
  "$corpus" > "$log" 2>&1
status=$?
set -e
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
echo "$target: ${runs:-?} executions in ${seconds}s"
if [ $status -ne 0 ]; then
  grep -E '==ERROR|SUMMARY|Test unit written|runtime error|deadly signal|timeout' "$log" | head -20
  echo "$target: finding (exit $status); see $log"
  exit 1
fi
