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
(print "cut;here")
VK
# Indented by Vim's = from flush-left lines, this is what it must give.
cat >"$scratch/indented.vk" <<'VK'
(cond ((minusp n) -1)
      ((zerop n) 0)
      (t 1))
(prog (i)
  loop
  (setq i 1))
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
      \ ['x)', ''], ['here', 'velkComment'], ['cut', 'velkString']]
let s:bad = []
for [s:word, s:want] in s:cases
  let s:got = s:Group(s:word)
  if s:got !=# s:want
    call add(s:bad, s:word . ': ' . s:got . ' instead of ' . s:want)
  endif
endfor
if !&expandtab
  call add(s:bad, 'indents with tabs')
endif
" Indentation: the sample's lines flush left, then = over all of them.
let s:want = readfile($INDENTED)
silent %delete _
call setline(1, map(copy(s:want), 'substitute(v:val, "^ *", "", "")'))
normal! gg=G
if getline(1, '$') != s:want
  call add(s:bad, 'indented as: ' . join(getline(1, '$'), ' | '))
endif
call writefile(s:bad, $RESULT)
qall!
VIM
RESULT="$scratch/result" INDENTED="$scratch/indented.vk" vim -N -u NONE -i NONE -es \
  --cmd "set runtimepath^=$runtime" --cmd "filetype plugin on" --cmd "syntax on" \
  -c "runtime! ftdetect/velk.vim" -c "edit $scratch/sample.vk" -c "source $scratch/check.vim" </dev/null || true
[ -f "$scratch/result" ] || { echo "vim did not run the check"; exit 1; }
if [ -s "$scratch/result" ]; then cat "$scratch/result"; exit 1; fi
echo "vim syntax: all groups as expected"
