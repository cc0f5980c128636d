#!/usr/bin/env bash
# The command line's options reach the windowed front end: --no-auto keeps
# auto.vk from running and --backtrace lists the user functions an error
# left, as at the terminal.
#   windowed_options.sh VELK
set -u
velk=$1
for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '(close (openw "made.txt"))\n' > "$work/auto.vk"
cat > "$work/session.sh" <<SESSION
set -u
cd "$work"
export XDG_STATE_HOME="$work/state"
# Runs velk --gui with the options given, types the lines, then (bye).
run() {
  "$velk" --gui "\$@" < /dev/null > "$work/velk.out" 2>&1 &
  pid=\$!
  timeout 20 xdotool search --sync --name '^Input\$' windowfocus --sync >/dev/null ||
    { echo "no input line"; cat "$work/velk.out"; exit 1; }
  while read -r line; do
    xdotool type --delay 10 "\$line"
    xdotool key Return
  done
  xdotool type '(bye)'
  xdotool key Return
  wait \$pid || { echo "velk ended with status \$?"; cat "$work/velk.out"; exit 1; }
}
echo "(plus 1 2)" | run --no-auto
[ ! -e made.txt ] || { echo "--no-auto: auto.vk was loaded"; exit 1; }
printf '%s\n' "(de 'f '(lambda (x) (car x)))" "(f 5)" | run --backtrace
[ -e made.txt ] || { echo "auto.vk was not loaded"; exit 1; }
grep -q 'in (f 5)' velk.out || { echo "--backtrace: no frame of f"; cat velk.out; exit 1; }
SESSION
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh"
