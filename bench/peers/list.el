(defun build (n) (let ((l nil)) (while (> n 0) (setq l (cons n l)) (setq n (1- n))) l))
(defun repeat (k) (let ((r nil)) (while (> k 0) (setq r (reverse (build 1000))) (setq k (1- k))) r))
(princ (format "%d\n" (length (repeat 2000))))
