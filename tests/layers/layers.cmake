# The include rules between layers: the tree keeps them, and the checker
# catches an include planted against them.
add_test(NAME layers/tree COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-layers ${PROJECT_SOURCE_DIR})
add_test(NAME layers/planted COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/planted.py ${PROJECT_SOURCE_DIR})
