;;; velk-mode-test.el --- Tests of velk-mode and run-velk  -*- lexical-binding: t -*-

;; Run: emacs --batch -L editors/emacs -l tests/editors/velk-mode-test.el \
;;        -f ert-run-tests-batch-and-exit
;; VELK names the program for the session test.

(require 'ert)
(require 'velk-mode)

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
  (dolist (case '(("(f 1)\n\n(f 2)" ("(f 1)" "(f 2)"))
                  ("  ; indented comment\n(f 1) ; trailing" ("(f 1) "))
                  ("(list 1\n\n   2)" ("(list 1" "   2)"))))
    (should (equal (velk--loadable-lines (car case)) (cadr case))))
  ;; A long line is broken at blanks, never inside a string.
  (let* ((long (concat "(list " (mapconcat (lambda (_) "\"a b c d\"") (number-sequence 1 60) " ") ")"))
         (lines (velk--loadable-lines long)))
    (should (> (length lines) 1))
    (should (equal (mapconcat #'identity lines " ") long))
    (dolist (line lines)
      (should (<= (string-bytes line) velk-line-limit))
      (should (= (% (cl-count ?\" line) 2) 0)))))

(defun velk-test-wait-for (buffer regexp)
  "Wait up to 20 seconds until BUFFER's text matches REGEXP."
  (let ((deadline (+ (float-time) 20)))
    (while (and (< (float-time) deadline)
                (not (with-current-buffer buffer
                       (save-excursion (goto-char (point-min)) (re-search-forward regexp nil t)))))
      (accept-process-output nil 0.1))
    (with-current-buffer buffer
      (save-excursion (goto-char (point-min)) (re-search-forward regexp nil t)))))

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
          (should (velk-test-wait-for buffer "^42$")))
      (let ((process (get-buffer-process velk-buffer-name)))
        (when process (delete-process process)))
      (kill-buffer velk-buffer-name)
      (delete-directory home t))))

;;; velk-mode-test.el ends here
