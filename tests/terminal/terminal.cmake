add_test(NAME terminal/pty_session
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/pty_session.py $<TARGET_FILE:velk>)
add_test(NAME terminal/pipes_and_scripts
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/pipes_and_scripts.py $<TARGET_FILE:velk>)
add_test(NAME terminal/encodings
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/encodings.py $<TARGET_FILE:velk>)
# At a shell in tmux: bracketed paste, Ctrl-Z and fg, resizing, and the
# completion list. Skipped where tmux is missing.
add_test(NAME terminal/tmux_session
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/tmux_session.py $<TARGET_FILE:velk>)
set_tests_properties(terminal/tmux_session PROPERTIES SKIP_RETURN_CODE 77)
