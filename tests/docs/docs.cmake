# The language reference and the example programs, checked against the
# interpreter: every example of docs/reference.md runs through
# `velk --console` and must print what the page shows, and every program
# in examples/ runs with scripted input beside its case in
# tests/docs/examples/ (the graphic ones headless, their pictures checked).
set(docs_tests ${CMAKE_CURRENT_SOURCE_DIR}/docs)
set(reference_options --every-builtin)
if(NOT TARGET velk_qt)
  list(APPEND reference_options --no-graphics)
endif()
add_test(NAME docs/reference
  COMMAND ${Python3_EXECUTABLE} ${docs_tests}/check_examples.py
    $<TARGET_FILE:velk> ${PROJECT_SOURCE_DIR}/docs/reference.md ${reference_options})

# An example's case is a transcript run with the program loaded first.
file(GLOB example_cases CONFIGURE_DEPENDS ${docs_tests}/examples/*.transcript)
foreach(case ${example_cases})
  get_filename_component(name ${case} NAME_WE)
  add_test(NAME examples/${name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/transcript.py $<TARGET_FILE:velk>
      ${case} ${PROJECT_SOURCE_DIR}/examples/${name}.vk)
  set_tests_properties(examples/${name} PROPERTIES LABELS examples)
  # The graphic examples save their windows; without the Qt module they
  # cannot run.
  if(EXISTS ${docs_tests}/examples/${name}.args AND NOT TARGET velk_qt)
    set_tests_properties(examples/${name} PROPERTIES DISABLED TRUE)
  endif()
endforeach()

# The pictures of the docs are drawn by a script from the examples; it must
# keep working (it draws into the build tree here, not into docs/).
if(TARGET velk_qt)
  add_test(NAME docs/pictures
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/pictures $<TARGET_FILE:velk> ${CMAKE_CURRENT_BINARY_DIR}/pictures)
  set_tests_properties(docs/pictures PROPERTIES LABELS gui TIMEOUT 300)
endif()

# The reference's index of built-ins is generated from its entries.
add_test(NAME docs/index COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/gen-reference-index --check
  --velk $<TARGET_FILE:velk>)
# --doc finds each name's own entry, the one the index links to.
add_test(NAME docs/doc-entries COMMAND ${Python3_EXECUTABLE} ${docs_tests}/doc_entries.py $<TARGET_FILE:velk>
  ${PROJECT_SOURCE_DIR}/docs/reference.md)

# The README's example of a host: built against the interpreter and run.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme_text)
string(REGEX MATCH "```cpp\n([^`]*)```" readme_example "${readme_text}")
if(NOT readme_example)
  message(FATAL_ERROR "README.md no longer holds the host example (a ```cpp block)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/readme_host.cpp "${CMAKE_MATCH_1}")
add_executable(readme_host ${CMAKE_CURRENT_BINARY_DIR}/readme_host.cpp)
target_link_libraries(readme_host PRIVATE velkcore)
add_test(NAME docs/readme_host COMMAND readme_host)
set_tests_properties(docs/readme_host PROPERTIES
  PASS_REGULAR_EXPRESSION "^printed: 49\nvalue: 64\nerror 1 in \\( car 1 2 \\) \n$")
