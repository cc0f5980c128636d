#!/usr/bin/env bash
# `velk --gui` with no display: exit status 1 and one line on standard error
# that names the reason, nothing on standard output.
set -u
velk=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$velk" --gui < /dev/null 2> "$err")
status=$?
[ $status -eq 1 ] || { echo "exit status $status, not 1"; exit 1; }
[ -z "$out" ] || { echo "unexpected output: $out"; exit 1; }
[ "$(wc -l < "$err")" -eq 1 ] || { echo "not one line:"; cat "$err"; exit 1; }
grep -q "needs a display" "$err" || { echo "no reason given:"; cat "$err"; exit 1; }
exit 0
