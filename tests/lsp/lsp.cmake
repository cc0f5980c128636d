# The language server, driven by a client in Python as an editor drives it.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME lsp/server COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/lsp/test_server.py)
set_tests_properties(lsp/server PROPERTIES ENVIRONMENT "VELK=$<TARGET_FILE:velk>" TIMEOUT 60)
