(defvar words '("the" "quick" "brown" "fox" "jumps" "over" "a" "lazy" "dog" "again"))
(defun sentence (n) (let ((s "") (w words)) (while (> n 0) (if (null w) (setq w words)) (setq s (concat s (car w) " ")) (setq w (cdr w)) (setq n (1- n))) s))
(defun spaces (s) (let ((i 0) (n (length s)) (c 0)) (while (< i n) (if (= (aref (substring s i (1+ i)) 0) 32) (setq c (1+ c))) (setq i (1+ i))) c))
(let ((r nil)) (dotimes (_ 400) (let ((s (sentence 60))) (setq r (+ (spaces s) (length (concat (substring s 0 1) (substring s -1))))))) (princ (format "%d\n" r)))
