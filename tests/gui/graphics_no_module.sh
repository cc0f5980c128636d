#!/usr/bin/env bash
# The program without its Qt module beside it: it starts, computes, and each
# graphics built-in says in one line why it cannot run, then raises error 30.
# The program itself never links Qt.
set -u
velk=$1
install_dir=$2
if [ -e "$install_dir/libvelk-qt.so" ]; then
  echo "skipped: a module is installed in $install_dir"
  exit 0
fi
if ldd "$velk" | grep -qi 'libQt'; then
  echo "velk links Qt:"; ldd "$velk" | grep -i 'libQt'
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cp "$velk" "$work/bin/velk"
printf '(plus 1 2)\n(gr_open 100 100)\n(ms_btn)\n(plus 3 4)\n' |
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 bin/velk --console) > "$work/out" 2>&1
status=$?
expected='0>>(plus 1 2)
3
0>>(gr_open 100 100)
Graphics are not available: libvelk-qt.so was not found
( gr_open 100 100 ) 
Error! Window number is wrong !
0>>(ms_btn)
Graphics are not available: libvelk-qt.so was not found
( ms_btn ) 
Error! Window number is wrong !
0>>(plus 3 4)
7
0>>'
actual=$(tail -n +5 "$work/out")
if [ $status -ne 0 ] || [ "$actual" != "$expected" ]; then
  echo "exit status $status; transcript:"
  cat "$work/out"
  exit 1
fi
