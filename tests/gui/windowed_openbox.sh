#!/usr/bin/env bash
# `velk --gui` under a window manager (openbox) on a private X server, used
# as a person uses it: keys typed with xdotool into whatever window has the
# focus, the result read off the screen.
#   windowed_openbox.sh VELK SCREEN_CHECK SCENARIO
# interrupt:     a runaway loop is stopped with Ctrl-C in the text window;
#                the next lines are evaluated and the loop's work is kept.
# after_gr_open: a line typed after (gr_open 100 100), without a click,
#                reaches the input line and is evaluated.
# fast_click:    a loop polling ms_btn ends on a press and release sent
#                with no delay between them.
# click_during_work: a click made while the program computes is the one
#                the ms_left after the computation answers.
# paste:         three lines pasted from the clipboard are read and
#                evaluated in turn.
# paint:         examples/paint.vk takes fast clicks on its red box, its
#                picture and its end box.
# Every wait is for a condition, with a bound; nothing waits on a sleep.
set -u
velk=$(realpath "$1")
check=$(realpath "$2")
scenario=$3
tools=(Xvfb openbox xdotool)
[ "$scenario" = paste ] && tools+=(xclip)
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null
    { wait "$p"; } 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state"

fail() {
  echo "FAIL: $*"
  [ -f "$work/velk.out" ] && { echo "--- velk's output:"; cat "$work/velk.out"; }
  if ls "$work"/*.png >/dev/null 2>&1; then
    kept="${TMPDIR:-/tmp}/velk-openbox-$scenario"
    mkdir -p "$kept" && cp "$work"/*.png "$kept/"
    echo "screenshots kept in $kept"
  fi
  exit 1
}

# Runs the command until it succeeds, at most SECONDS long.
wait_until() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
}

# The server picks a free display itself, so parallel runs never collide.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_until 20 test -s "$work/display" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n 1 "$work/display")"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager is up once it announces its desktops.
wait_until 20 xdotool get_desktop || fail "openbox did not start"

"$velk" --console </dev/null >"$work/banner" 2>&1
head -n 4 "$work/banner" >"$work/head"

cd "$work"
"$velk" --gui </dev/null >"$work/velk.out" 2>&1 &
velk_pid=$!
pids+=($velk_pid)

# Waits for the screen to show the text window's transcript: the banner,
# then each argument in turn as the rest of one possible transcript.
screen_shows() {
  local first=1
  for rest in "$@"; do
    [ $first -eq 1 ] || printf '\f\n'
    first=0
    cat "$work/head"
    printf '%s' "$rest"
  done >"$work/expected"
  "$check" 20 "$work/screen.png" <"$work/expected" >/dev/null
}

focused_window_is() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ]; }

type_line() {
  xdotool type --delay 20 "$1"
  xdotool key Return
}

screen_shows '0>>' || fail "no first prompt"
# At a read the input line has the keys, without anyone clicking it.
wait_until 10 focused_window_is Input || fail "the input line has no focus at the prompt"

case $scenario in
interrupt)
  type_line '(loop () (setq z 1))'
  # The windows stay alive while the loop runs: the echo is painted.
  screen_shows $'0>>(loop () (setq z 1))\n' || fail "the loop's line is not shown while it runs"
  text=$(xdotool search --name '^Text Window$' | head -n 1)
  [ -n "$text" ] || fail "no text window"
  xdotool mousemove --window "$text" 200 150 click 1
  xdotool key ctrl+c
  stopped=$'0>>(loop () (setq z 1))\n'
  # The report names the form being evaluated when the stop was seen.
  screen_shows "$stopped"$'( setq z 1 ) \nError! Interrupted !\n0>>' \
    "$stopped"$'( loop nil ( setq z 1 ) ) \nError! Interrupted !\n0>>' ||
    fail "Ctrl-C did not stop the loop"
  type_line '(plus 1 2)'
  type_line 'z'
  after=$'0>>(plus 1 2)\n3\n0>>z\n1\n0>>'
  screen_shows "$stopped"$'( setq z 1 ) \nError! Interrupted !\n'"$after" \
    "$stopped"$'( loop nil ( setq z 1 ) ) \nError! Interrupted !\n'"$after" ||
    fail "the lines after the stop are not evaluated"
  ;;
after_gr_open)
  type_line '(gr_open 100 100)'
  wait_until 20 xdotool search --onlyvisible --name '^Graphic Window$' || fail "no graphic window"
  opened=$'0>>(gr_open 100 100)\n0\n0>>'
  screen_shows "$opened" || fail "gr_open's value is not shown"
  type_line '(plus 1 2)'
  screen_shows "$opened"$'(plus 1 2)\n3\n0>>' || fail "the line typed after gr_open is lost"
  ;;
fast_click | click_during_work | paint)
  if [ $scenario = paint ]; then
    cp "${VELK_EXAMPLES:?}/paint.vk" . || fail "no examples/paint.vk"
    type_line '(load "paint.vk")'
    loaded=$'0>>(load "paint.vk")\npalette\ndraw-controls\nclear\nin-controls\ncontrol\npaint-with\npaint\nt\n0>>'
    screen_shows "$loaded" || fail "paint.vk did not load"
    type_line '(paint)'
  else
    type_line '(gr_open 200 200 0)'
  fi
  window=$(wait_until 20 xdotool search --onlyvisible --name '^Graphic Window$' &&
    xdotool search --onlyvisible --name '^Graphic Window$' | head -n 1)
  [ -n "$window" ] || fail "no graphic window"
  click() { xdotool mousemove --window "$window" "$1" "$2" mousedown 1 mouseup 1; }
  case $scenario in
  fast_click | click_during_work)
    opened=$'0>>(gr_open 200 200 0)\n0\n0>>'
    screen_shows "$opened" || fail "gr_open's value is not shown"
    if [ $scenario = fast_click ]; then
      name=hit definition="(de 'hit '(lambda (s) (equal (car (second s)) 1)))"
      waiting='(prog (s) top (setq s (ms_btn)) (if (hit s) (return 1)) (go top))' answer=1
    else
      name=work definition="(de 'work '(lambda (n) (prog () top (setq n (sub1 n)) (if (lessp 0 n) (go top)))))"
      waiting='(prog () (work 250000000) (return (ms_left)))' answer='( 0 ( 50 . 60 ) ) '
    fi
    type_line "$definition"
    type_line "$waiting"
    shown="$opened$definition"$'\n'"$name"$'\n0>>'"$waiting"$'\n'
    screen_shows "$shown" || fail "the waiting line is not shown"
    click 50 60
    screen_shows "$shown$answer"$'\n0>>' || fail "the click was not seen"
    ;;
  paint)
    # The picture is larger than the room beside the text window: the two
    # are set apart so that the transcript stays in sight.
    text=$(xdotool search --name '^Text Window$' | head -n 1)
    xdotool windowmove --sync "$window" 0 0
    xdotool windowmove --sync "$text" 384 360
    # Red, a dot in the picture, then the end box: one stroke.
    click 30 10
    click 200 150
    click 380 10
    screen_shows "$loaded"$'(paint)\n1\n0>>' || fail "paint did not take the fast clicks"
    ;;
  esac
  ;;
paste)
  printf '(setq a 1)\n(setq b 2)\n(plus a b)\n' | xclip -selection clipboard
  xdotool key ctrl+v
  pasted=$'0>>(setq a 1)\na\n0>>(setq b 2)\nb\n0>>(plus a b)\n3\n0>>'
  screen_shows "$pasted" || fail "the pasted lines are not evaluated in turn"
  type_line '(list a b)'
  screen_shows "$pasted"$'(list a b)\n( 1 2 ) \n0>>' || fail "the pasted values are not kept"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac

type_line '(bye)'
# Ended once it is gone or a zombie waiting for us.
velk_ended() {
  [ ! -e "/proc/$velk_pid/stat" ] || grep -q ') Z ' "/proc/$velk_pid/stat"
}
wait_until 20 velk_ended || fail "velk did not end after (bye)"
wait $velk_pid
status=$?
[ $status -eq 0 ] || fail "velk ended with status $status"
echo "ok: $scenario"
