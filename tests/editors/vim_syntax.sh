#!/usr/bin/env bash
# Opens a sample in Vim with the velk syntax and checks the highlight
# group at each marked word.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(cd "$here/../../editors/vim" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/sample.vk" <<'VK'
; a comment
(de 'f '(lambda (x) (prog () (gr_open 10 10) (make-array 3) (+ x 1) "str" (return car))))
VK
cat >"$scratch/check.vim" <<'VIM'
function! s:Group(word)
  call cursor(1, 1)
  call search('\V' . a:word)
  return synIDattr(synID(line('.'), col('.'), 1), 'name')
endfunction
let s:cases = [['comment', 'velkComment'], ['de ', 'velkSpecial'], ['prog', 'velkSpecial'],
      \ ['gr_open', 'velkBuiltin'], ['make-array', 'velkBuiltin'], ['+ x', 'velkBuiltin'],
      \ ['"str', 'velkString'], ['10', 'velkNumber'], ['lambda', 'velkConstant'],
      \ ['x)', '']]
let s:bad = []
for [s:word, s:want] in s:cases
  let s:got = s:Group(s:word)
  if s:got !=# s:want
    call add(s:bad, s:word . ': ' . s:got . ' instead of ' . s:want)
  endif
endfor
call writefile(s:bad, $RESULT)
qall!
VIM
RESULT="$scratch/result" vim -N -u NONE -i NONE -es \
  --cmd "set runtimepath^=$runtime" --cmd "filetype plugin on" --cmd "syntax on" \
  -c "runtime! ftdetect/velk.vim" -c "edit $scratch/sample.vk" -c "source $scratch/check.vim" </dev/null || true
[ -f "$scratch/result" ] || { echo "vim did not run the check"; exit 1; }
if [ -s "$scratch/result" ]; then cat "$scratch/result"; exit 1; fi
echo "vim syntax: all groups as expected"
