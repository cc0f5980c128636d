(define (build n) (let loop ((n n) (l '())) (if (> n 0) (loop (- n 1) (cons n l)) l)))
(define (repeat k) (let loop ((k k) (r '())) (if (> k 0) (loop (- k 1) (reverse (build 1000))) r)))
(display (length (repeat 2000))) (newline)
