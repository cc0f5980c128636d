(define (count7 n) (let loop ((i 0) (s 0)) (if (= i n) s (loop (+ i 1) (if (= (remainder i 7) 0) (+ s 1) s)))))
(display (count7 1000000)) (newline)
