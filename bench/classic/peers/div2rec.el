(defun createn (n) (let ((a nil)) (while (> n 0) (setq a (cons nil a)) (setq n (1- n))) a))
(defun rdiv2 (l) (if (null l) nil (cons (car l) (rdiv2 (cddr l)))))
(defvar l200 (createn 200))
(let ((r nil)) (dotimes (_ 3000) (rdiv2 l200) (rdiv2 l200) (rdiv2 l200) (setq r (rdiv2 l200))) (princ (format "%d\n" (length r))))
