(defun createn (n) (let ((a nil)) (while (> n 0) (setq a (cons nil a)) (setq n (1- n))) a))
(defun idiv2 (l) (let ((a nil)) (while l (setq a (cons (car l) a)) (setq l (cddr l))) a))
(defvar l200 (createn 200))
(let ((r nil)) (dotimes (_ 3000) (idiv2 l200) (idiv2 l200) (idiv2 l200) (setq r (idiv2 l200))) (princ (format "%d\n" (length r))))
