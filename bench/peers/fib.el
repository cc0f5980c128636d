(defun fib (n) (if (< n 2) n (+ (fib (1- n)) (fib (- n 2)))))
(princ (format "%d\n" (fib 25)))
