;;; velk-mode-test.el --- Tests of velk-mode and run-velk  -*- lexical-binding: t -*-

;; Run: emacs --batch -L editors/emacs -l tests/editors/velk-mode-test.el \
;;        -f ert-run-tests-batch-and-exit
;; VELK names the program for the session test.

(require 'ert)
(require 'velk-mode)
(require 'imenu)

(defconst velk-test-sample
  "; counts down
(de 'down '(lambda (n)
  (prog (acc)
    loop
    (cond ((zerop n) (return acc)))
    (setq acc (cons n acc))
    (setq n (sub1 n))
    (go loop))))
(print \"a (b) c\")
")

(defun velk-test-face-at (text)
  "The face at the first occurrence of TEXT in the buffer."
  (save-excursion
    (goto-char (point-min))
    (search-forward text)
    (get-text-property (match-beginning 0) 'face)))

(ert-deftest velk-mode-font-lock ()
  (with-temp-buffer
    (insert velk-test-sample)
    (velk-mode)
    (font-lock-ensure)
    (dolist (case '(("counts" font-lock-comment-face)
                    ("prog" font-lock-keyword-face)
                    ("cond" font-lock-keyword-face)
                    ("de " font-lock-keyword-face)
                    ("down '(" font-lock-function-name-face)
                    ("zerop" font-lock-builtin-face)
                    ("sub1" font-lock-builtin-face)
                    ("cons" font-lock-builtin-face)
                    ("lambda" font-lock-constant-face)
                    ("a (b) c" font-lock-string-face)
                    ;; Not a call, so not a built-in: a symbol named like one.
                    ("acc)" nil)))
      (should (equal (list (car case) (velk-test-face-at (car case)))
                     (list (car case) (cadr case)))))))

(ert-deftest velk-mode-every-builtin-highlighted ()
  (with-temp-buffer
    (velk-mode)
    (dolist (name (append velk-special-forms velk-builtins))
      (erase-buffer)
      (insert "(" name " x)")
      (font-lock-ensure)
      (should (memq (get-text-property 2 'face) '(font-lock-keyword-face font-lock-builtin-face))))
    (should (= (+ (length velk-special-forms) (length velk-builtins))
               (length (process-lines (or (getenv "VELK") "velk") "--builtins"))))))

(defconst velk-test-indented
  "(de 'down
  '(lambda (n)
     (prog (acc)
       loop
       (cond ((zerop n) (return acc))
             (t (setq n (sub1 n))))
       (go loop))))
(loop ()
  (print 1)
  (return 2))
(class 'point
  '(nil nil ((x . 0)) nil nil))
(plus 1
      2)
")

(ert-deftest velk-mode-indentation ()
  (with-temp-buffer
    (velk-mode)
    (insert (replace-regexp-in-string "^[ \t]+" "" velk-test-indented))
    (indent-region (point-min) (point-max))
    (should (equal (buffer-string) velk-test-indented))))

(ert-deftest velk-loadable-lines ()
  ;; Lines keep their numbers: those load would stop at are sent empty.
  (dolist (case '(("(f 1)\n\n(f 2)" ("(f 1)" "" "(f 2)"))
                  ("  ; indented comment\n(f 1) ; trailing" ("" "(f 1) ; trailing"))
                  ("(list 1\n   \n   2)" ("(list 1" "" "   2)"))))
    (should (equal (velk--loadable-lines (car case)) (cadr case)))))

(defconst velk-test-root
  (expand-file-name "../.." (file-name-directory (or load-file-name buffer-file-name)))
  "The project's root.")

(defun velk-test-program ()
  (or (getenv "VELK") "velk"))

(defun velk-test-read-back (file)
  "What the file reader reads from FILE, datum by datum, as velk prints it."
  (with-temp-buffer
    (let ((process-environment (append '("DISPLAY=" "WAYLAND_DISPLAY=") process-environment)))
      (call-process (velk-test-program) nil t nil "--no-auto" "-e"
                    (format "(prog (s d) (setq s (openr \"%s\")) loop (setq d (fread s)) (cond ((null d) (return (close s)))) (print d) (go loop))"
                            file)))
    (buffer-string)))

(defun velk-test-doc-programs ()
  "The typed lines of each code block of the docs, as one program each."
  (let (programs)
    (dolist (doc (directory-files (expand-file-name "docs" velk-test-root) t "\\.md\\'"))
      (with-temp-buffer
        (insert-file-contents doc)
        (goto-char (point-min))
        (while (re-search-forward "^```velk\n\\(\\(?:.*\n\\)*?\\)```" nil t)
          (let ((block (match-string 1)) lines)
            (dolist (line (split-string block "\n"))
              (when (string-match "\\`[0-9]+>>\\(.*\\)" line)
                (push (match-string 1 line) lines)))
            (when lines
              (push (mapconcat #'identity (nreverse lines) "\n") programs))))))
    (nreverse programs)))

(ert-deftest velk-mode-reindent-keeps-what-load-reads ()
  "indent-region on every example and docs program: load reads the same."
  (let ((scratch (make-temp-file "velk-indent-" t))
        (sources (append (mapcar (lambda (f) (with-temp-buffer (insert-file-contents f) (buffer-string)))
                                 (directory-files (expand-file-name "examples" velk-test-root) t "\\.vk\\'"))
                         (velk-test-doc-programs))))
    (should (> (length sources) 20))
    (unwind-protect
        (let ((n 0))
          (dolist (text sources)
            (let ((before (expand-file-name (format "before-%d.vk" n) scratch))
                  (after (expand-file-name (format "after-%d.vk" n) scratch)))
              (with-temp-file before (insert text))
              (with-temp-buffer
                (insert text)
                (velk-mode)
                (indent-region (point-min) (point-max))
                (write-region nil nil after nil 'silent))
              (should (equal (list n (velk-test-read-back after)) (list n (velk-test-read-back before))))
              (setq n (1+ n)))))
      (delete-directory scratch t))))

(ert-deftest velk-mode-wordfreq-loads-after-reindent ()
  "The example that broke: re-indented, it loads with the same transcript."
  (let* ((scratch (make-temp-file "velk-indent-" t))
         (copy (expand-file-name "wordfreq.vk" scratch)))
    (unwind-protect
        (let ((run (lambda ()
                     (with-temp-buffer
                       (let ((default-directory (file-name-as-directory scratch))
                             (process-environment (append '("DISPLAY=" "WAYLAND_DISPLAY=") process-environment)))
                         (call-process (velk-test-program) nil t nil "--console" "--no-auto" copy))
                       (buffer-string)))))
          (copy-file (expand-file-name "examples/wordfreq.vk" velk-test-root) copy)
          (let ((before (funcall run)))
            (with-temp-buffer
              (insert-file-contents copy)
              (velk-mode)
              (indent-region (point-min) (point-max))
              (write-region nil nil copy nil 'silent))
            (should-not (string-match-p "Error\\|load ends" before))
            (should (equal (funcall run) before))))
      (delete-directory scratch t))))

(ert-deftest velk-mode-indentation-keeps-top-level-comments ()
  (dolist (case '(;; first-column comments stay in the first column
                  ("; head\n(de 'f '(lambda (x)\n; inside\nx))\n; tail\n"
                   "; head\n(de 'f '(lambda (x)\n          ; inside\n          x))\n; tail\n")
                  ;; a top-level comment or blank line keeps its blanks: load reads it as before
                  ("  ; indented\n(f 1)\n   \n(f 2)\n" "  ; indented\n(f 1)\n   \n(f 2)\n")
                  ;; a string cut by a semicolon leaves its list open, as the reader does
                  ("(print \"a;b\")\n  (f 1)\n" "(print \"a;b\")\n       (f 1)\n")))
    (with-temp-buffer
      (velk-mode)
      (insert (car case))
      (indent-region (point-min) (point-max))
      (should (equal (buffer-string) (cadr case))))))

(ert-deftest velk-mode-indents-a-new-line-only-inside-a-datum ()
  (dolist (case '(("(list 1\n" 6) ("(f 1)\n" 0) ("(f 1)\n; note\n" 0)))
    (with-temp-buffer
      (velk-mode)
      (insert (car case))
      (velk-indent-line)
      (should (equal (list (car case) (current-column)) (list (car case) (cadr case))))
      (when (= (cadr case) 0)
        (should (equal (buffer-string) (car case)))))))

(ert-deftest velk-mode-reads-strings-as-the-file-reader ()
  (dolist (case '(;; text, a word in it, the face the word has, the lists
                  ;; still open at the end of the line
                  ("(print \"a;b\")" "b\")" font-lock-comment-face 1)
                  ("(print \"a\\\"b\" x)" "x)" nil 0)
                  ("(print \"a\\\\\" x\")" "x\"" font-lock-string-face 0)
                  ("(f a\"b c)" "c)" nil 0)
                  ;; a string the line cuts off is a symbol, parentheses and all
                  ("(f \"open (g 1))" "g 1" nil 1)))
    (with-temp-buffer
      (velk-mode)
      (insert (car case) "\n(next)\n")
      (font-lock-ensure)
      (should (equal (list (car case) (velk-test-face-at (nth 1 case)))
                     (list (car case) (nth 2 case))))
      (goto-char (point-min))
      (forward-line 1)
      (should (equal (list (car case) (car (syntax-ppss))) (list (car case) (nth 3 case)))))))

(ert-deftest velk-mode-help-at-point ()
  (let ((velk-program (velk-test-program)) (velk--reference-index nil))
    (with-temp-buffer
      (velk-mode)
      (insert "(de 'twice '(lambda (x) (plus x x)))\n(gr_line 1 \n(twice ")
      (should (string-prefix-p "(twice x)" (velk-eldoc-function)))
      (forward-line -1)
      (end-of-line)
      (should (string-match-p "\\`(gr_line n x1 y1 x2 y2 colour): " (velk-eldoc-function)))
      (goto-char (point-max))
      (insert "\n(tw")
      (let ((capf (velk-completion-at-point)))
        (should (member "twice" (all-completions "tw" (nth 2 capf))))
        (should (member "gr_line" (all-completions "gr_l" (nth 2 capf)))))
      (let ((index (imenu--generic-function velk-imenu-generic-expression)))
        (should (equal (mapcar #'car (cdr (assoc "Functions" index))) '("twice")))))))

(defun velk-test-wait-for (buffer regexp)
  "Wait up to 20 seconds until BUFFER's text matches REGEXP."
  (let ((deadline (+ (float-time) 20)))
    (while (and (< (float-time) deadline)
                (not (with-current-buffer buffer
                       (save-excursion (goto-char (point-min)) (re-search-forward regexp nil t)))))
      (accept-process-output nil 0.1))
    (with-current-buffer buffer
      (save-excursion (goto-char (point-min)) (re-search-forward regexp nil t)))))

(defun velk-test-wait-for-briefly (buffer regexp)
  "Whether BUFFER's text matches REGEXP, after a short wait for output."
  (accept-process-output nil 0.3)
  (with-current-buffer buffer
    (save-excursion (goto-char (point-min)) (re-search-forward regexp nil t))))

(ert-deftest velk-run-session ()
  (let* ((velk-program (or (getenv "VELK") "velk"))
         (home (make-temp-file "velk-test-" t))
         (default-directory (file-name-as-directory home))
         (process-environment (append (list (concat "HOME=" home) (concat "XDG_STATE_HOME=" home)
                                            "DISPLAY=" "WAYLAND_DISPLAY=")
                                      process-environment))
         (velk-buffer-name "*velk-test*"))
    (unwind-protect
        (let ((buffer (velk--process-buffer)))
          (should (velk-test-wait-for buffer "^0>>"))
          (with-temp-buffer
            (velk-mode)
            (insert velk-test-sample)
            (velk-send-buffer))
          (should (velk-test-wait-for buffer "^a (b) c$"))
          (velk--send-line (get-buffer-process buffer) "(down 3)")
          (should (velk-test-wait-for buffer "^( 1 2 3 ) "))
          ;; The typed line shows once, not echoed a second time.
          (should (= 1 (with-current-buffer buffer (how-many "(down 3)" (point-min) (point-max)))))
          ;; C-c C-c stops a computation that never ends.
          (velk--send-line (get-buffer-process buffer) "(loop () (setq x 1))")
          (sleep-for 0.3)
          (with-current-buffer buffer (comint-interrupt-subjob))
          (should (velk-test-wait-for buffer "Interrupted"))
          (velk--send-line (get-buffer-process buffer) "(promp \"velk> \")")
          (should (velk-test-wait-for buffer "^0velk> "))
          (with-current-buffer buffer
            (should (string-match-p comint-prompt-regexp "0velk> ")))
          (velk--send-line (get-buffer-process buffer) "(plus 40 2)")
          (should (velk-test-wait-for buffer "^42$"))
          ;; C-x C-e: the datum before point, not the rest of its line.
          (with-temp-buffer
            (velk-mode)
            (insert "(plus 1 2) (list 3 4)")
            (should (eq (key-binding (kbd "C-x C-e")) #'velk-send-last-datum))
            (call-interactively (key-binding (kbd "C-x C-e"))))
          (should (velk-test-wait-for buffer "^( 3 4 ) "))
          (should-not (velk-test-wait-for-briefly buffer "^3$"))
          ;; A report names the source buffer and the line there.
          (with-temp-buffer
            (rename-buffer "source-buffer.vk" t)
            (velk-mode)
            (insert "; a program\n(print 1)\n   \n(de 'g '(lambda () (car 1 2)))\n(g)\n")
            (velk-send-buffer))
          (should (velk-test-wait-for buffer "^source-buffer.vk:5: load stopped"))
          (should-not (velk-test-wait-for-briefly buffer "velk-send-[^ \"]*\\.vk:[0-9]")))
      (let ((process (get-buffer-process velk-buffer-name)))
        (when process (delete-process process)))
      (kill-buffer velk-buffer-name)
      (delete-directory home t))))

;; A child Emacs starts a session, sends code, and is killed while the
;; session runs: the temporary directory it used is left empty.
(ert-deftest velk-temporary-files-removed-when-emacs-is-killed ()
  (let* ((scratch (make-temp-file "velk-tmp-" t))
         (process-environment (append (list (concat "TMPDIR=" scratch) (concat "HOME=" scratch)
                                            (concat "XDG_STATE_HOME=" scratch) "DISPLAY=" "WAYLAND_DISPLAY=")
                                      process-environment))
         (script (format "%S"
                         `(progn
                            (require 'velk-mode)
                            (setq velk-program ,(velk-test-program))
                            (let ((buffer (velk--process-buffer)))
                              (with-temp-buffer (velk-mode) (insert "(print 7)") (velk-send-buffer))
                              (let ((deadline (+ (float-time) 20)))
                                (while (and (< (float-time) deadline)
                                            (not (with-current-buffer buffer
                                                   (save-excursion (goto-char (point-min))
                                                                   (re-search-forward "^7$" nil t)))))
                                  (accept-process-output nil 0.1)))
                              (princ (format "sent %s\n" (directory-files ,scratch nil "velk-send-")))
                              (kill-emacs 0))))))
    (unwind-protect
        (with-temp-buffer
          (should (= 0 (call-process (expand-file-name invocation-name invocation-directory) nil t nil
                                     "--batch" "-Q" "-L" (file-name-directory (locate-library "velk-mode"))
                                     "--eval" script)))
          ;; The file existed while the session ran, and is gone now.
          (should (string-match-p "sent (velk-send-" (buffer-string)))
          (should (equal (directory-files scratch nil "velk-send-") nil)))
      (delete-directory scratch t))))

;; eglot (Emacs 29, or the elpa-eglot package) attaches velk --lsp to a
;; velk buffer and shows its diagnostics.
(ert-deftest velk-eglot-attaches ()
  (let ((elpa "/usr/share/emacs/site-lisp/elpa/"))
    (when (file-directory-p elpa)
      (let ((default-directory elpa)) (normal-top-level-add-subdirs-to-load-path))))
  (skip-unless (require 'eglot nil t))
  (let* ((scratch (make-temp-file "velk-eglot-" t))
         (file (expand-file-name "stops.vk" scratch))
         (velk-program (velk-test-program)))
    (with-temp-file file (insert "(print 1)\n   ; indented\n(print 2)\n"))
    (unwind-protect
        (with-current-buffer (find-file file)
          (should (eq major-mode 'velk-mode))
          (apply #'eglot--connect (eglot--guess-contact))
          (let ((deadline (+ (float-time) 20)))
            (while (and (< (float-time) deadline) (null (flymake-diagnostics)))
              (accept-process-output nil 0.1)))
          (should (eglot-current-server))
          (should (string-match-p "load stops at this line"
                                  (mapconcat #'flymake-diagnostic-text (flymake-diagnostics) "\n")))
          (eglot-shutdown (eglot-current-server))
          (set-buffer-modified-p nil)
          (kill-buffer))
      (delete-directory scratch t))))

;;; velk-mode-test.el ends here
