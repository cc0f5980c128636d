; A million generic-function calls (GOOPS) changing a slot of one object.
(use-modules (oop goops))
(define-class <tally> () (count #:init-value 0 #:accessor count))
(define-method (bump (t <tally>)) (set! (count t) (+ (count t) 1)))
(define meter (make <tally>))
(let loop ((n 1000000)) (if (> n 0) (begin (bump meter) (loop (- n 1)))))
(display (count meter)) (newline)
