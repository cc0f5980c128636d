; newLISP's cons copies its second argument (value semantics); push is its
; constant-time way of putting an element in front of a list.
(define (build n) (let (l '()) (while (> n 0) (push n l) (setq n (- n 1))) l))
(define (repeat k) (let (r '()) (while (> k 0) (setq r (reverse (build 1000))) (setq k (- k 1))) r))
(println (length (repeat 2000)))
(exit)
