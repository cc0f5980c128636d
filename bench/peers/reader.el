(with-temp-buffer
  (insert-file-contents "lines.vk")
  (goto-char (point-min))
  (condition-case nil
      (while t (princ (format "%S\n" (eval (read (current-buffer))))))
    (end-of-file nil))
  (goto-char (point-min))
  (let ((n 0))
    (condition-case nil (while t (read (current-buffer)) (setq n (1+ n))) (end-of-file nil))
    (princ (format "%d\n" n))))
