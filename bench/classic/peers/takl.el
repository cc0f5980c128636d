(defun listn (n) (if (= n 0) nil (cons n (listn (1- n)))))
(defun shorterp (x y) (and y (or (null x) (shorterp (cdr x) (cdr y)))))
(defun mas (x y z) (if (not (shorterp y x)) z (mas (mas (cdr x) y z) (mas (cdr y) z x) (mas (cdr z) x y))))
(let ((r nil)) (dotimes (_ 10) (setq r (mas (listn 18) (listn 12) (listn 6)))) (princ (format "%d\n" (length r))))
