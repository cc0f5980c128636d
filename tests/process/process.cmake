find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME process/endings
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/endings.py $<TARGET_FILE:velk>)
endif()
