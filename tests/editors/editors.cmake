# The editor files: their lists of built-ins match the registry, the Emacs
# mode byte-compiles without warnings and passes its ERT tests (a session
# with the built program included), and the Vim syntax highlights a sample.
set(editors_tests ${CMAKE_CURRENT_SOURCE_DIR}/editors)
add_test(NAME editors/generated
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/gen-editor-files --check --velk $<TARGET_FILE:velk>)
find_program(VELK_EMACS emacs REQUIRED)
add_test(NAME editors/emacs-compile
  COMMAND ${VELK_EMACS} --batch -Q -L ${PROJECT_SOURCE_DIR}/editors/emacs
    --eval "(setq byte-compile-error-on-warn t byte-compile-dest-file-function (lambda (_) \"${CMAKE_CURRENT_BINARY_DIR}/velk-mode.elc\"))"
    -f batch-byte-compile ${PROJECT_SOURCE_DIR}/editors/emacs/velk-mode.el)
add_test(NAME editors/emacs-ert
  COMMAND ${VELK_EMACS} --batch -Q -L ${PROJECT_SOURCE_DIR}/editors/emacs
    -l ${editors_tests}/velk-mode-test.el -f ert-run-tests-batch-and-exit)
set_tests_properties(editors/emacs-ert PROPERTIES ENVIRONMENT "VELK=$<TARGET_FILE:velk>" TIMEOUT 120)
find_program(VELK_VIM vim REQUIRED)
add_test(NAME editors/vim COMMAND ${editors_tests}/vim_syntax.sh)
find_program(VELK_NVIM nvim REQUIRED)
add_test(NAME editors/nvim-lsp COMMAND ${editors_tests}/nvim_lsp.sh)
set_tests_properties(editors/nvim-lsp PROPERTIES ENVIRONMENT "VELK=$<TARGET_FILE:velk>" TIMEOUT 90)
