# A sanitizer's shadow memory cannot start under an address-space limit.
set(endings_options "")
if(VELK_SANITIZE)
  set(endings_options --no-memory-limits)
endif()
add_test(NAME process/endings
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/endings.py $<TARGET_FILE:velk> ${endings_options})
# The memory checks grow the heap to the limit several times.
set_tests_properties(process/endings PROPERTIES TIMEOUT 300)
add_test(NAME process/blocked_io
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/blocked_io.py $<TARGET_FILE:velk>)
set_tests_properties(process/blocked_io PROPERTIES TIMEOUT 300)
add_test(NAME process/history_files
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/history_files.py $<TARGET_FILE:velk>)
