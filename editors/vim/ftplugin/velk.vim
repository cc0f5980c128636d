" velk Lisp: Lisp indentation and ; comments.
if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1
setlocal lisp
setlocal lispwords=de,df,dm,lambda,prog,loop,cond,switch,catch,class,instance
setlocal iskeyword=33,35-38,42-58,60-90,92,94-126
setlocal commentstring=;\ %s
setlocal comments=:;
let b:undo_ftplugin = "setlocal lisp< lispwords< iskeyword< commentstring< comments<"
