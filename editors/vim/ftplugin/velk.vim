" velk Lisp: Lisp indentation with spaces, and ; comments.
if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1
setlocal lisp
" Forms whose body is indented by two; the others, cond's clauses
" included, line up under their first argument.
setlocal lispwords=de,df,dm,lambda,prog,loop,switch,catch,class,instance
setlocal iskeyword=33,35-38,42-58,60-90,92,94-126
setlocal commentstring=;\ %s
setlocal comments=:;
" A tab typed at the console completes instead of indenting: files hold spaces.
setlocal expandtab shiftwidth=2 softtabstop=2
let b:undo_ftplugin = "setlocal lisp< lispwords< iskeyword< commentstring< comments< expandtab< shiftwidth< softtabstop<"
