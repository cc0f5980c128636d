#!/usr/bin/env bash
# `velk --gui` on a private X server: a line typed into the input line must
# appear on the screen as the text window's transcript, with its value.
#   windowed_xvfb.sh VELK SCREEN_CHECK
set -u
velk=$1
check=$2
for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/session.sh" <<SESSION
set -u
cd "$work"
# The typed lines go to a history of the test's own.
export XDG_STATE_HOME="$work/state"
"$velk" --gui < /dev/null > "$work/velk.out" 2>&1 &
pid=\$!
# The input line takes the keys once it is up.
timeout 20 xdotool search --sync --name '^Input\$' windowfocus --sync >/dev/null ||
  { echo "no input line"; cat "$work/velk.out"; exit 1; }
xdotool type --delay 20 '(plus 1 2)'
xdotool key Return
{ head -n 4 "$work/banner"; printf '0>>(plus 1 2)\n3\n0>>'; } > "$work/expected"
"$check" 20 "$work/screen.png" < "$work/expected"
status=\$?
xdotool type '(bye)'
xdotool key Return
wait \$pid
velk_status=\$?
[ \$velk_status -eq 0 ] || { echo "velk ended with status \$velk_status"; cat "$work/velk.out"; exit 1; }
exit \$status
SESSION
# The banner is the one the program prints; the console run shows it.
"$velk" --console < /dev/null > "$work/banner"
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh"
status=$?
if [ $status -ne 0 ] && [ -f "$work/screen.png" ]; then
  mkdir -p "${TMPDIR:-/tmp}/velk-xvfb-failure"
  cp "$work"/*.png "${TMPDIR:-/tmp}/velk-xvfb-failure/" 2>/dev/null
  echo "screenshots kept in ${TMPDIR:-/tmp}/velk-xvfb-failure"
fi
exit $status
