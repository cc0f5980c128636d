; TinyScheme is left out: its string-ref refuses every index.
(define (strbench n)
  (let loop ((n n) (total 0))
    (if (= n 0)
        total
        (let* ((s (string-append "abc" "defgh" (make-string 1 (integer->char (+ 65 (remainder n 26)))) "ijklmnop" "qrstuvwxy"))
               (t2 (string-append (substring s 19 26) (substring s 0 4) (substring s 8 9)
                                  (substring s 0 1) (substring s (- (string-length s) 1) (string-length s)))))
          (loop (- n 1) (+ total (string-length s) (string-length t2)
                           (char->integer (string-ref t2 11))))))))
(display (strbench 200000)) (newline)
