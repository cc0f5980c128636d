#!/usr/bin/env bash
# Runs one example program with scripted input: the example is named on the
# command line, so velk loads it first, then reads CASE.vk as console input;
# the output after the four banner lines must equal CASE.out. Optional
# beside the case, as for the transcript tests:
#   CASE.files/  copied into the scratch working directory first
#   CASE.args    extra command-line arguments, one line
#   CASE.check   a script run in the scratch directory afterwards (pictures
#                the example saved); it must exit 0. It finds this folder
#                in $DOCS_TESTS.
set -u
docs_tests=$(cd "$(dirname "$0")" && pwd)
velk=$1
example=$2
case=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -d "$case.files" ]; then
  cp -R "$case.files/." "$work/"
fi
cp "$example" "$work/"
args=()
if [ -f "$case.args" ]; then
  read -r -a args < "$case.args"
fi
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 120 "$velk" --console "${args[@]}" "$(basename "$example")" \
  < "$case.vk" > "$work/.transcript" 2> "$work/.stderr")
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
  (cd "$work" && DOCS_TESTS="$docs_tests" bash "$case.check") || { echo "check failed: $case.check"; exit 1; }
fi
exit 0
