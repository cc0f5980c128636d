#!/usr/bin/env bash
# Runs one transcript case: CASE.vk is the console input, CASE.out the
# expected transcript after the four banner lines. Optional beside them:
#   CASE.files/   copied into the scratch working directory first
#   CASE.args     extra command-line arguments, one line
#   CASE.nostress the output depends on when the collector runs: skipped
#                 when VELK_GC_STRESS is set
#   CASE.check    a script run in the scratch directory afterwards (files
#                 the case wrote); it must exit 0
set -u
velk=$1
case=$2
if [ -n "${VELK_GC_STRESS:-}" ] && [ -e "$case.nostress" ]; then
  echo "skipped under the collector stress switch"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -d "$case.files" ]; then
  cp -R "$case.files/." "$work/"
fi
args=()
if [ -f "$case.args" ]; then
  read -r -a args < "$case.args"
fi
(cd "$work" && timeout 60 "$velk" --console "${args[@]}" < "$case.vk" > "$work/.transcript" 2> "$work/.stderr")
status=$?
if [ $status -ne 0 ]; then
  echo "velk exited with status $status"
  cat "$work/.stderr"
  exit 1
fi
tail -n +5 "$work/.transcript" > "$work/.actual"
if ! diff -u "$case.out" "$work/.actual"; then
  echo "transcript differs: $case.out"
  exit 1
fi
if [ -f "$case.check" ]; then
  (cd "$work" && bash "$case.check") || { echo "check failed: $case.check"; exit 1; }
fi
exit 0
