" Vim syntax file for velk Lisp (.vk files).
" Install: copy the folders of editors/vim into ~/.vim/.

if exists("b:current_syntax")
  finish
endif

" Only blanks, parentheses, the apostrophe and the double quote end a token.
syn iskeyword 33,35-38,42-58,60-90,92,94-126

syn case match

" The lists below come from the interpreter's registration table; keep them
" up to date with scripts/gen-editor-files.
" BEGIN GENERATED BUILT-INS
syn keyword velkSpecial prog loop go cond switch if setq setf catch throw and
syn keyword velkSpecial or de df dm class instance add_imethod add_cmethod
syn keyword velkBuiltin eq equal eval sread read s2l print princ apply evlis
syn keyword velkBuiltin mapc mapcar mapcan return gc bye set putprop get
syn keyword velkBuiltin getex getfex getm car cdr caar cadr cdar cddr caaar
syn keyword velkBuiltin caadr cadar caddr cdaar cdadr cddar cdddr caaaar
syn keyword velkBuiltin caaadr caadar caaddr cadaar cadadr caddar cadddr
syn keyword velkBuiltin cdaaar cdaadr cdadar cdaddr cddaar cddadr cdddar
syn keyword velkBuiltin cddddr first second third fourth fifth sixth seventh
syn keyword velkBuiltin eighth ninth tenth nth nthcdr cons list null listp
syn keyword velkBuiltin atom symbolp numberp stringp arrayp objectp not last
syn keyword velkBuiltin length member copy reverse append nconc assoc pair
syn keyword velkBuiltin rplaca rplacd delete subst zerop plusp minusp
syn keyword velkBuiltin greaterp > lessp < plus + difference - add1 ++ sub1
syn keyword velkBuiltin -- times * quotient / remainder % divide abs random
syn keyword velkBuiltin sin cos tan asin acos atan expt exp sqrt log truncate
syn keyword velkBuiltin float make-array vector aref openr openw close fread
syn keyword velkBuiltin freads freadc fprint fwrites fwritec load dir cd
syn keyword velkBuiltin strlng ascii char gnc glc substr concat gcmsg promp
syn keyword velkBuiltin date time ontime rgb gr_open gr_close gr_xy gr_vsize
syn keyword velkBuiltin gr_size gr_line gr_box gr_boxf gr_circle gr_circlef
syn keyword velkBuiltin gr_pset gr_symbol ms_btn ms_right ms_left
" END GENERATED BUILT-INS
syn keyword velkConstant t nil f self super lambda oblist

syn match velkNumber "\<[-+]\=\d\+\(\.\d*\)\=\([eE][-+]\=\d\+\)\=\>"
" The file reader cuts every line at its first semicolon, inside a string too.
syn region velkString start=+"+ skip=+\\"+ end=+"+ end=+$+ end=+\ze;+
syn match velkQuote "'"
syn match velkComment ";.*$" contains=@Spell
syn region velkList matchgroup=velkParen start="(" end=")" contains=ALLBUT,velkParen transparent

hi def link velkSpecial Statement
hi def link velkBuiltin Function
hi def link velkConstant Constant
hi def link velkNumber Number
hi def link velkString String
hi def link velkQuote Delimiter
hi def link velkComment Comment
hi def link velkParen Delimiter

let b:current_syntax = "velk"
