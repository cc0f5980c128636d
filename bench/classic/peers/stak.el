;; -*- lexical-binding: nil -*-
(defvar x) (defvar y) (defvar z)
(defun stak (x y z) (staktest))
(defun staktest () (if (not (< y x)) z (stak (stak (1- x) y z) (stak (1- y) z x) (stak (1- z) x y))))
(let ((r nil)) (dotimes (_ 10) (setq r (stak 18 12 6))) (princ (format "%d\n" r)))
