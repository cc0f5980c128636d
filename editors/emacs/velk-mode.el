;;; velk-mode.el --- Major mode for velk Lisp, and velk as an inferior Lisp  -*- lexical-binding: t -*-

;; Keywords: languages, lisp
;; Package-Requires: ((emacs "28.1"))
;; SPDX-License-Identifier: MIT

;;; Commentary:

;; `velk-mode' edits velk source files (.vk): syntax as the file reader
;; sees it, highlighting of the special forms and built-ins, indentation of
;; the definition and loop forms that never changes what `load' reads,
;; eldoc, completion at point and imenu.  `run-velk' runs "velk --console"
;; under comint.  With eglot, M-x eglot starts the language server
;; "velk --lsp".
;;
;; The console reads only the first datum of each line and takes no
;; comments, so code is never typed into it line by line: the commands that
;; send code write it to a temporary file and send (load "FILE"), and the
;; file reader deals with comments.  The code keeps its line numbers there,
;; and reports name the source buffer instead of the file.  Lines `load'
;; would stop at (blank ones, and those holding only a comment) go empty.
;;
;;   (add-to-list 'load-path "/usr/share/velk/editors/emacs")
;;   (require 'velk-mode)
;;
;; Keys in a velk-mode buffer:
;;   C-M-x    send the definition around point     C-c C-r  send the region
;;   C-x C-e  send the datum before point
;;   C-c C-b  send the buffer                      C-c C-l  load a file
;;   C-c C-z  switch to the velk buffer
;; In the velk buffer, C-c C-c interrupts the running evaluation.

;;; Code:

(require 'comint)
(require 'lisp-mode)
(require 'seq)
(require 'subr-x)

(defgroup velk nil
  "Editing and running velk Lisp."
  :group 'languages
  :prefix "velk-")

(defcustom velk-program "velk"
  "The velk program that `run-velk' starts."
  :type 'string)

(defcustom velk-program-arguments '("--console")
  "Arguments for `velk-program'.
\"--console\" keeps velk in the Emacs buffer instead of opening its windows."
  :type '(repeat string))

;; The lists below come from the interpreter's registration table; keep
;; them up to date with scripts/gen-editor-files.
;; BEGIN GENERATED BUILT-INS
(defconst velk-special-forms
  '(
    "prog" "loop" "go" "cond" "switch" "if" "setq" "setf" "catch" "throw"
    "and" "or" "de" "df" "dm" "class" "instance" "add_imethod" "add_cmethod")
  "The special forms of velk and its defining built-ins.")

(defconst velk-builtins
  '(
    "eq" "equal" "eval" "sread" "read" "s2l" "print" "princ" "apply" "evlis"
    "mapc" "mapcar" "mapcan" "return" "gc" "bye" "set" "putprop" "get"
    "getex" "getfex" "getm" "car" "cdr" "caar" "cadr" "cdar" "cddr" "caaar"
    "caadr" "cadar" "caddr" "cdaar" "cdadr" "cddar" "cdddr" "caaaar" "caaadr"
    "caadar" "caaddr" "cadaar" "cadadr" "caddar" "cadddr" "cdaaar" "cdaadr"
    "cdadar" "cdaddr" "cddaar" "cddadr" "cdddar" "cddddr" "first" "second"
    "third" "fourth" "fifth" "sixth" "seventh" "eighth" "ninth" "tenth" "nth"
    "nthcdr" "cons" "list" "null" "listp" "atom" "symbolp" "numberp"
    "stringp" "arrayp" "objectp" "not" "last" "length" "member" "copy"
    "reverse" "append" "nconc" "assoc" "pair" "rplaca" "rplacd" "delete"
    "subst" "zerop" "plusp" "minusp" "greaterp" ">" "lessp" "<" "plus" "+"
    "difference" "-" "add1" "++" "sub1" "--" "times" "*" "quotient" "/"
    "remainder" "%" "divide" "abs" "random" "sin" "cos" "tan" "asin" "acos"
    "atan" "expt" "exp" "sqrt" "log" "truncate" "float" "make-array" "vector"
    "aref" "openr" "openw" "close" "fread" "freads" "freadc" "fprint"
    "fwrites" "fwritec" "load" "dir" "cd" "strlng" "ascii" "char" "gnc" "glc"
    "substr" "concat" "gcmsg" "promp" "date" "time" "ontime" "rgb" "gr_open"
    "gr_close" "gr_xy" "gr_vsize" "gr_size" "gr_line" "gr_box" "gr_boxf"
    "gr_circle" "gr_circlef" "gr_pset" "gr_symbol" "ms_btn" "ms_right"
    "ms_left")
  "The built-in functions of velk, in their registration order.")
;; END GENERATED BUILT-INS

;;;; Editing

(defvar velk-mode-syntax-table
  (let ((table (make-syntax-table lisp-data-mode-syntax-table)))
    ;; Only blanks, parentheses, the apostrophe and the double quote end a
    ;; token; everything else may be part of a symbol.
    (dolist (c '(?\[ ?\] ?{ ?} ?, ?` ?# ?| ?@ ?? ?&))
      (modify-syntax-entry c "_" table))
    (modify-syntax-entry ?\; "<" table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?\" "\"" table)
    ;; A backslash escapes only a double quote inside a string; the
    ;; propertizer marks those.
    (modify-syntax-entry ?\\ "_" table)
    table)
  "Syntax table of `velk-mode'.")

(defun velk--symbols-regexp (names)
  "A regexp matching any of NAMES as a whole symbol."
  (concat "\\_<" (regexp-opt names t) "\\_>"))

(defconst velk-font-lock-keywords
  `((,(concat "(" (regexp-opt '("de" "df" "dm" "class" "instance") t)
              "[ \t]+'\\(\\(?:\\sw\\|\\s_\\)+\\)")
     (2 font-lock-function-name-face))
    (,(concat "(" (velk--symbols-regexp velk-special-forms)) 1 font-lock-keyword-face)
    (,(concat "(" (velk--symbols-regexp velk-builtins)) 1 font-lock-builtin-face)
    (,(velk--symbols-regexp '("t" "nil" "f" "self" "super" "lambda" "oblist"))
     1 font-lock-constant-face))
  "Highlighting of `velk-mode'.")

(defconst velk-indent-rules
  '(("de" . 1) ("df" . 1) ("dm" . 1) ("lambda" . 1) ("prog" . 1) ("loop" . 1)
    ("cond" . 0) ("switch" . 1) ("catch" . 1) ("class" . 1) ("instance" . 1))
  "How many arguments of each form come before its body.
Those arguments are indented by 4 when they start a line, the body by 2.")

(defvar calculate-lisp-indent-last-sexp)

(defun velk-indent-function (indent-point state)
  "The indentation of the line at INDENT-POINT inside the list of STATE.
Forms of `velk-indent-rules' indent their body; other lists align their
arguments, as function calls do in Lisp."
  (let ((normal-indent (current-column)))
    (goto-char (1+ (elt state 1)))
    (parse-partial-sexp (point) calculate-lisp-indent-last-sexp 0 t)
    (if (and (elt state 2) (not (looking-at "\\sw\\|\\s_")))
        ;; The list starts with a list or a datum: align with it.
        (progn
          (when (<= (line-beginning-position 2) calculate-lisp-indent-last-sexp)
            (goto-char calculate-lisp-indent-last-sexp)
            (beginning-of-line)
            (parse-partial-sexp (point) calculate-lisp-indent-last-sexp 0 t))
          (backward-prefix-chars)
          (current-column))
      (let* ((head (buffer-substring-no-properties (point) (progn (forward-sexp 1) (point))))
             (rule (cdr (assoc head velk-indent-rules))))
        (when rule
          (lisp-indent-specform rule state indent-point normal-indent))))))

;;;; Reading as the file reader reads

(defun velk--syntax-propertize (start end)
  "Give the text between START and END the syntax the file reader sees.
A semicolon cuts a line even inside a string; a string not closed before
the cut or the end of its line is a symbol that runs to there; a
backslash escapes a double quote and nothing else; an apostrophe or a
double quote inside a token is part of it."
  (save-excursion
    (goto-char start)
    (beginning-of-line)
    (while (< (point) end)
      (velk--propertize-line (line-end-position))
      (forward-line 1))))

(defun velk--propertize-line (eol)
  "Mark the line from point to EOL; point ends at EOL."
  (let ((symbol (string-to-syntax "_")))
    (while (< (point) eol)
      (let ((c (char-after)))
        (cond
         ((eq c ?\;) (goto-char eol))
         ((memq c '(?\s ?\t ?\( ?\) ?')) (forward-char 1))
         ((eq c ?\")
          (let ((open (point)) (closed nil))
            (forward-char 1)
            (while (and (not closed) (< (point) eol) (not (eq (char-after) ?\;)))
              (cond ((and (eq (char-after) ?\\) (eq (char-after (1+ (point))) ?\"))
                     (put-text-property (point) (1+ (point)) 'syntax-table (string-to-syntax "\\"))
                     (forward-char 2))
                    ((eq (char-after) ?\") (setq closed t) (forward-char 1))
                    (t (forward-char 1))))
            (unless closed
              ;; Cut off: one symbol up to the cut, blanks and parentheses too.
              (put-text-property open (point) 'syntax-table symbol))))
         (t
          (while (and (< (point) eol) (not (memq (char-after) '(?\s ?\t ?\( ?\) ?\;))))
            (when (memq (char-after) '(?\" ?'))
              (put-text-property (point) (1+ (point)) 'syntax-table symbol))
            (forward-char 1))))))))

;;;; Indentation

(defun velk--top-level-p ()
  "Whether the line at point starts outside every datum."
  (<= (car (syntax-ppss (line-beginning-position))) 0))

(defun velk-indent-line ()
  "Indent the line at point as Lisp, where `load' reads it the same.
Outside a datum, a line that is blank or holds only a comment is left
exactly as it is: blanks there, or a comment moved off the first
column, would end `load'.  Inside a datum blanks change nothing."
  (interactive)
  (unless (and (velk--top-level-p)
               (save-excursion (beginning-of-line) (looking-at-p "[ \t]*\\(;\\|$\\)")))
    (let ((indent (save-excursion (beginning-of-line) (calculate-lisp-indent)))
          (offset (- (point-max) (point))))
      (when (consp indent) (setq indent (car indent)))
      (when (numberp indent)
        (indent-line-to (max 0 indent))
        (when (> (- (point-max) offset) (point)) (goto-char (- (point-max) offset)))))))

(defun velk-comment-indent ()
  "Where a comment goes: a line holding only a comment outside every
datum keeps its column, which is the first one for `load' to go on."
  (if (and (velk--top-level-p)
           (save-excursion (beginning-of-line) (looking-at-p "[ \t]*\\(;\\|$\\)")))
      (current-column)
    (lisp-comment-indent)))

;;;; Help: the reference's index, and the definitions of the buffer

(defcustom velk-reference-file nil
  "The language reference (reference.md); nil finds it beside `velk-program'."
  :type '(choice (const nil) file))

(defvar velk--reference-index nil
  "A hash table from each built-in's name to (CALL . ANSWERS), once read.")

(defun velk--reference-path ()
  "The reference file: `velk-reference-file', or the one the program reads."
  (or velk-reference-file
      (let ((program (executable-find velk-program)))
        (when program
          (let ((dir (file-name-directory (file-truename program))))
            (seq-find #'file-readable-p
                      (list (expand-file-name "docs/reference.md" dir)
                            (expand-file-name "../share/velk/reference.md" dir))))))))

(defun velk--index ()
  "The reference's index of built-ins as a hash table, read once."
  (or velk--reference-index
      (let ((table (make-hash-table :test 'equal))
            (path (velk--reference-path)))
        (when path
          (with-temp-buffer
            (insert-file-contents path)
            (goto-char (point-min))
            (while (re-search-forward "^| \\[`\\(.+?\\)`\\](#[^)]*) | `\\(.*?\\)` | \\(.*\\) |$" nil t)
              (puthash (string-replace "\\|" "|" (match-string 1))
                       (cons (string-replace "\\|" "|" (match-string 2))
                             (string-replace "\\|" "|" (match-string 3)))
                       table))))
        (setq velk--reference-index table))))

(defconst velk--definition-regexp
  "^(\\(de\\|df\\|dm\\|class\\)[ \t]+'\\([^ \t\n()']+\\)\\(?:[ \t]+'(lambda[ \t]+\\(([^)\n]*)\\|[^ \t\n()]+\\)\\)?"
  "A definition at the start of a line: its form, name and lambda list.")

(defun velk--definitions ()
  "The definitions of the buffer: a list of (NAME FORM LAMBDA-LIST POSITION)."
  (let (found)
    (save-excursion
      (save-match-data
        (goto-char (point-min))
        (while (re-search-forward velk--definition-regexp nil t)
          (unless (nth 8 (save-excursion (syntax-ppss (match-beginning 0))))
            (push (list (match-string-no-properties 2) (match-string-no-properties 1)
                        (match-string-no-properties 3) (match-beginning 0))
                  found)))))
    (nreverse found)))

(defun velk--call-head ()
  "The name at the head of the list around point, or nil."
  (save-excursion
    (let ((open (nth 1 (syntax-ppss))))
      (when open
        (goto-char (1+ open))
        (when (looking-at "\\(?:\\sw\\|\\s_\\)+")
          (match-string-no-properties 0))))))

(defun velk-eldoc-function (&rest _)
  "The call and first sentence of the built-in or definition around point."
  (let ((head (velk--call-head)))
    (when head
      (let ((own (assoc head (velk--definitions))))
        (cond (own (format "(%s%s)" head (let ((args (nth 2 own)))
                                           (if (and args (string-prefix-p "(" args) (> (length args) 2))
                                               (concat " " (substring args 1 -1))
                                             ""))))
              ((gethash head (velk--index))
               (let ((row (gethash head (velk--index))))
                 (format "%s: %s" (car row) (cdr row)))))))))

(defun velk-completion-at-point ()
  "Complete the symbol at point from the built-ins and the buffer's definitions."
  (let ((bounds (bounds-of-thing-at-point 'symbol)))
    (when (or bounds (eq (char-before) ?\())
      (let ((start (if bounds (car bounds) (point)))
            (end (if bounds (cdr bounds) (point))))
        (list start end
              (append (mapcar #'car (velk--definitions)) velk-special-forms velk-builtins
                      '("nil" "t" "f" "quote" "lambda" "self" "super" "oblist"))
              :exclusive 'no)))))

(defconst velk-imenu-generic-expression
  '(("Functions" "^(de[ \t]+'\\([^ \t\n()']+\\)" 1)
    ("Special forms" "^(df[ \t]+'\\([^ \t\n()']+\\)" 1)
    ("Macros" "^(dm[ \t]+'\\([^ \t\n()']+\\)" 1)
    ("Classes" "^(class[ \t]+'\\([^ \t\n()']+\\)" 1))
  "The definitions `imenu' lists.")

(defvar velk-mode-map
  (let ((map (make-sparse-keymap)))
    (define-key map (kbd "C-M-x") #'velk-send-definition)
    (define-key map (kbd "C-x C-e") #'velk-send-last-datum)
    (define-key map (kbd "C-c C-e") #'velk-send-last-datum)
    (define-key map (kbd "C-c C-r") #'velk-send-region)
    (define-key map (kbd "C-c C-b") #'velk-send-buffer)
    (define-key map (kbd "C-c C-l") #'velk-load-file)
    (define-key map (kbd "C-c C-z") #'velk-switch-to-repl)
    map)
  "Keys of `velk-mode'.")

;;;###autoload
(define-derived-mode velk-mode lisp-data-mode "velk"
  "Major mode for velk Lisp source files.
\\{velk-mode-map}"
  :syntax-table velk-mode-syntax-table
  (setq-local comment-start ";")
  (setq-local comment-start-skip ";+ *")
  (setq-local comment-add 1)
  (setq-local comment-indent-function #'velk-comment-indent)
  (setq-local indent-tabs-mode nil)
  (setq-local indent-line-function #'velk-indent-line)
  (setq-local indent-region-function nil)
  (setq-local lisp-indent-function #'velk-indent-function)
  (setq-local syntax-propertize-function #'velk--syntax-propertize)
  (setq-local font-lock-defaults '(velk-font-lock-keywords nil nil))
  (setq-local imenu-generic-expression velk-imenu-generic-expression)
  (add-hook 'completion-at-point-functions #'velk-completion-at-point nil t)
  (if (boundp 'eldoc-documentation-functions)
      (add-hook 'eldoc-documentation-functions #'velk-eldoc-function nil t)
    (setq-local eldoc-documentation-function #'velk-eldoc-function)))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.vk\\'" . velk-mode))

;;;; The language server

;; eglot (built into Emacs 29, the elpa-eglot package before) runs
;; `velk --lsp' for velk buffers: M-x eglot.
(with-eval-after-load 'eglot
  (defvar eglot-server-programs)
  (add-to-list 'eglot-server-programs
               `(velk-mode . ,(lambda (&rest _) (list velk-program "--lsp")))))

;;;; Running velk

(defconst velk-depth-prompt "^[0-9]+"
  "What every console prompt starts with: the count of open lists.")

(defvar-local velk--prompt-strings '(">>")
  "The prompt strings this session has used, after the count of open lists.")

(defvar-local velk--load-file nil
  "The temporary file that sent code is written to for this session.")

(defvar-local velk--load-source nil
  "The name reports give the code sent last: its buffer's file or name.")

(defvar velk--temporary-files nil
  "Every temporary file a session still has; removed however Emacs ends.")

(defun velk--forget-load-file ()
  "Remove this session's temporary file, if it has one."
  (when velk--load-file
    (when (file-exists-p velk--load-file) (delete-file velk--load-file))
    (setq velk--temporary-files (delete velk--load-file velk--temporary-files))
    (setq velk--load-file nil)))

(defun velk--delete-temporary-files ()
  "Remove every session's temporary file: Emacs is ending."
  (dolist (file velk--temporary-files)
    (when (file-exists-p file) (delete-file file)))
  (setq velk--temporary-files nil))

(add-hook 'kill-emacs-hook #'velk--delete-temporary-files)

(defun velk--name-source (text)
  "TEXT with the temporary file's name replaced by the sent code's source.
The file holds the code on the lines it has in its buffer, so a report's
line number is the source's own."
  (if (and velk--load-file velk--load-source)
      (string-replace velk--load-file velk--load-source text)
    text))

(defun velk--prompt-regexp ()
  "A regexp matching a prompt of any prompt string used in this session."
  (concat velk-depth-prompt (regexp-opt velk--prompt-strings)))

(defun velk--track-prompt (input)
  "Note a new prompt string when INPUT changes it with `promp'.
velk keeps the first 16 characters of the string."
  (when (string-match "\\`[ \t]*(promp[ \t]+\"\\([^\"]*\\)\"" input)
    (let ((prompt (substring (match-string 1 input) 0 (min 16 (length (match-string 1 input))))))
      (unless (member prompt velk--prompt-strings)
        (push prompt velk--prompt-strings)
        (setq-local comint-prompt-regexp (velk--prompt-regexp))))))

(defun velk--delete-load-file (process _event)
  "Remove the temporary file of PROCESS's session once it has ended."
  (unless (process-live-p process)
    (let ((buffer (process-buffer process)))
      (when (buffer-live-p buffer)
        (with-current-buffer buffer (velk--forget-load-file))))))

(define-derived-mode inferior-velk-mode comint-mode "Inferior velk"
  "Major mode for a velk session started by `run-velk'.
\\{inferior-velk-mode-map}"
  :syntax-table velk-mode-syntax-table
  (setq-local comint-prompt-regexp (velk--prompt-regexp))
  (setq-local comint-prompt-read-only t)
  ;; In a pseudo-terminal velk does not echo: the line shows once, as typed.
  (setq-local comint-process-echoes nil)
  (setq-local font-lock-defaults '(velk-font-lock-keywords t nil))
  (add-hook 'comint-input-filter-functions #'velk--track-prompt nil t)
  (add-hook 'comint-preoutput-filter-functions #'velk--name-source nil t)
  (add-hook 'kill-buffer-hook #'velk--forget-load-file nil t))

(defvar velk-buffer-name "*velk*"
  "The name of the buffer of the velk session.")

;;;###autoload
(defun run-velk ()
  "Run velk in the buffer `velk-buffer-name', or switch to it.
The session runs in a pseudo-terminal, so C-c C-c interrupts an
evaluation the way Ctrl-C does at a terminal."
  (interactive)
  (pop-to-buffer (velk--process-buffer)))

(defun velk--process-buffer ()
  "The buffer of the velk session, started when it is not running."
  (let ((buffer (get-buffer-create velk-buffer-name)))
    (unless (comint-check-proc buffer)
      (let ((process-connection-type t))
        (apply #'make-comint-in-buffer "velk" buffer velk-program nil velk-program-arguments))
      (with-current-buffer buffer
        (inferior-velk-mode)
        (set-process-sentinel (get-buffer-process buffer) #'velk--delete-load-file)))
    buffer))

(defun velk-switch-to-repl ()
  "Switch to the velk session, starting it when needed."
  (interactive)
  (run-velk))

(defun velk--loadable-lines (text)
  "TEXT as lines that `load' reads to the end, each on its own line.
A line that is blank once its comment is cut would end `load'; it is
sent empty instead, which the reader steps over."
  (mapcar (lambda (line)
            (let ((code (if (string-match ";" line) (substring line 0 (match-beginning 0)) line)))
              (if (string-match-p "\\`[ \t\r]*\\'" code) "" line)))
          (split-string text "\n")))

(defun velk-send-region (start end)
  "Send the code between START and END to the velk session.
It is written to a temporary file that the session loads, on the lines
it has here, so that a report names this buffer and the line."
  (interactive "r")
  (let* ((buffer (velk--process-buffer))
         (process (get-buffer-process buffer))
         (source (or buffer-file-name (buffer-name)))
         (above (save-restriction (widen) (1- (line-number-at-pos start))))
         ;; Blanks stand for what comes before START on its line.
         (text (concat (make-string (- start (save-excursion (goto-char start) (line-beginning-position))) ?\s)
                       (buffer-substring-no-properties start end))))
    (with-current-buffer buffer
      (unless velk--load-file
        (setq velk--load-file (make-temp-file "velk-send-" nil ".vk"))
        (push velk--load-file velk--temporary-files))
      (setq velk--load-source source)
      (let ((coding-system-for-write 'utf-8-unix))
        (write-region (concat (make-string above ?\n)
                              (mapconcat #'identity (velk--loadable-lines text) "\n") "\n")
                      nil velk--load-file nil 'silent))
      (velk--send-line process (format "(load \"%s\")" (velk--string-literal velk--load-file))))))

(defun velk--string-literal (text)
  "TEXT with its double quotes escaped for a velk string."
  (replace-regexp-in-string "\"" "\\\\\"" text t t))

(defun velk--send-line (process line)
  "Send LINE to PROCESS as if it had been typed in its buffer."
  (with-current-buffer (process-buffer process)
    (goto-char (process-mark process))
    (insert line)
    (comint-send-input)))

(defun velk-send-definition ()
  "Send the top-level form around or after point to the velk session."
  (interactive)
  (save-excursion
    (end-of-defun)
    (let ((end (point)))
      (beginning-of-defun)
      (velk-send-region (point) end))))

(defun velk-send-last-datum ()
  "Send the datum before point to the velk session."
  (interactive)
  (velk-send-region (save-excursion (backward-sexp) (point)) (point)))

(defun velk-send-buffer ()
  "Send the whole buffer to the velk session."
  (interactive)
  (velk-send-region (point-min) (point-max)))

(defun velk-load-file (file)
  "Have the velk session load FILE."
  (interactive (list (read-file-name "Load velk file: " nil nil t buffer-file-name)))
  (velk--send-line (get-buffer-process (velk--process-buffer))
                   (format "(load \"%s\")" (velk--string-literal (expand-file-name file)))))

(provide 'velk-mode)

;;; velk-mode.el ends here
