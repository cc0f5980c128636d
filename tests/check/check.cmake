# The checker (velk --check): each fixture carries what it must report.
add_test(NAME check/traps
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:velk>)
