;;; velk-mode.el --- Major mode for velk Lisp, and velk as an inferior Lisp  -*- lexical-binding: t -*-

;; Keywords: languages, lisp
;; Package-Requires: ((emacs "28.1"))
;; SPDX-License-Identifier: MIT

;;; Commentary:

;; `velk-mode' edits velk source files (.vk): syntax, highlighting of the
;; special forms and built-ins, and indentation of the definition and loop
;; forms.  `run-velk' runs "velk --console" under comint.
;;
;; The console reads only the first datum of each line and takes no
;; comments, so code is never typed into it line by line: the commands that
;; send code write it to a temporary file and send (load "FILE"), and the
;; file reader deals with comments.  Lines `load' would stop at (blank ones,
;; and those holding only a comment) are left out of that file.
;;
;;   (add-to-list 'load-path "/usr/share/doc/velk/editors/emacs")
;;   (require 'velk-mode)
;;
;; Keys in a velk-mode buffer:
;;   C-M-x    send the definition around point     C-c C-r  send the region
;;   C-c C-b  send the buffer                      C-c C-l  load a file
;;   C-c C-z  switch to the velk buffer
;; In the velk buffer, C-c C-c interrupts the running evaluation.

;;; Code:

(require 'comint)
(require 'lisp-mode)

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
    (modify-syntax-entry ?\\ "\\" table)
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

(defvar velk-mode-map
  (let ((map (make-sparse-keymap)))
    (define-key map (kbd "C-M-x") #'velk-send-definition)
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
  (setq-local indent-tabs-mode nil)
  (setq-local lisp-indent-function #'velk-indent-function)
  (setq-local font-lock-defaults '(velk-font-lock-keywords nil nil)))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.vk\\'" . velk-mode))

;;;; Running velk

(defconst velk-depth-prompt "^[0-9]+"
  "What every console prompt starts with: the count of open lists.")

(defvar-local velk--prompt-strings '(">>")
  "The prompt strings this session has used, after the count of open lists.")

(defvar-local velk--load-file nil
  "The temporary file that sent code is written to for this session.")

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
        (with-current-buffer buffer
          (when (and velk--load-file (file-exists-p velk--load-file))
            (delete-file velk--load-file))
          (setq velk--load-file nil))))))

(define-derived-mode inferior-velk-mode comint-mode "Inferior velk"
  "Major mode for a velk session started by `run-velk'.
\\{inferior-velk-mode-map}"
  :syntax-table velk-mode-syntax-table
  (setq-local comint-prompt-regexp (velk--prompt-regexp))
  (setq-local comint-prompt-read-only t)
  ;; In a pseudo-terminal velk does not echo: the line shows once, as typed.
  (setq-local comint-process-echoes nil)
  (setq-local font-lock-defaults '(velk-font-lock-keywords t nil))
  (add-hook 'comint-input-filter-functions #'velk--track-prompt nil t))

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

(defconst velk-line-limit 255
  "The longest line, in bytes, that velk's file reader reads whole.")

(defun velk--loadable-lines (text)
  "TEXT as lines that `load' reads to the end.
Lines that are blank once their comment is cut would end `load' and are
dropped; a line longer than `velk-line-limit' is broken at blanks outside
strings, where the reader would otherwise split a token."
  (let (lines)
    (dolist (line (split-string text "\n"))
      (let ((code (if (string-match ";" line) (substring line 0 (match-beginning 0)) line)))
        (unless (string-match-p "\\`[ \t\r]*\\'" code)
          (setq lines (nconc (nreverse (velk--break-line code)) lines)))))
    (nreverse lines)))

(defun velk--break-line (line)
  "LINE as a list of lines within `velk-line-limit' bytes where it can be broken."
  (let ((pieces nil) (in-string nil) (start 0) (blank nil) (i 0))
    (while (< i (length line))
      (let ((c (aref line i)))
        (cond ((and in-string (eq c ?\\)) (setq i (1+ i)))
              ((eq c ?\") (setq in-string (not in-string)))
              ((and (not in-string) (memq c '(?\s ?\t))) (setq blank i))))
      (when (and blank (> (string-bytes (substring line start (1+ i))) velk-line-limit))
        (push (substring line start blank) pieces)
        (setq start (1+ blank) blank nil))
      (setq i (1+ i)))
    (nreverse (cons (substring line start) pieces))))

(defun velk-send-region (start end)
  "Send the code between START and END to the velk session.
It is written to a temporary file that the session loads."
  (interactive "r")
  (let* ((buffer (velk--process-buffer))
         (process (get-buffer-process buffer))
         (text (buffer-substring-no-properties start end)))
    (with-current-buffer buffer
      (unless velk--load-file
        (setq velk--load-file (make-temp-file "velk-send-" nil ".vk")))
      (let ((coding-system-for-write 'utf-8-unix))
        (write-region (concat (mapconcat #'identity (velk--loadable-lines text) "\n") "\n")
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
