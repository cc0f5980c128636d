(defun count7 (n) (let ((i 0) (s 0)) (while (not (= i n)) (if (= (% i 7) 0) (setq s (1+ s))) (setq i (1+ i))) s))
(princ (format "%d\n" (count7 1000000)))
