# QtTest tests of the windowed front end under Qt's offscreen platform, and
# one run of `velk --gui` on a real X server (Xvfb). They link the front end
# and the platform layer directly with the interpreter.
if(TARGET velk_gfx)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_library(velk_windowed_for_tests STATIC ${VELK_WINDOWED_SOURCES} $<TARGET_OBJECTS:velk_gfx>)
  target_link_libraries(velk_windowed_for_tests PUBLIC velkcore Qt6::Widgets)

  function(velk_windowed_test name source)
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${source})
    target_link_libraries(${name} PRIVATE velk_windowed_for_tests Qt6::Test)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_compile_definitions(${name} PRIVATE ${ARGN})
    add_test(NAME gui/${name} COMMAND ${name})
    set_tests_properties(gui/${name} PROPERTIES LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endfunction()

  velk_windowed_test(windowed_transcript windowed_transcript.cpp)
  velk_windowed_test(windowed_loaddialog windowed_loaddialog.cpp)
  velk_windowed_test(windowed_textwindow windowed_textwindow.cpp)
  # The interpreter runs once per process, so each way a session ends is a
  # program of its own.
  foreach(ending typed_bye close_input close_text exit_command)
    velk_windowed_test(windowed_session_${ending} windowed_session.cpp SESSION_ENDING=${ending}
      SESSION_NAME="${ending}")
  endforeach()

  # What the user sees on a real X server: the transcript on the screen.
  # Skipped, saying why, where xvfb-run or xdotool is missing.
  add_executable(windowed_screen_check ${CMAKE_CURRENT_LIST_DIR}/windowed_screen_check.cpp)
  target_link_libraries(windowed_screen_check PRIVATE velk_windowed_for_tests)
  add_test(NAME gui/windowed_xvfb
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/windowed_xvfb.sh $<TARGET_FILE:velk> $<TARGET_FILE:windowed_screen_check>)
  set_tests_properties(gui/windowed_xvfb PROPERTIES LABELS gui TIMEOUT 120 SKIP_RETURN_CODE 77)
  add_test(NAME gui/windowed_options COMMAND ${CMAKE_CURRENT_LIST_DIR}/windowed_options.sh $<TARGET_FILE:velk>)
  set_tests_properties(gui/windowed_options PROPERTIES LABELS gui TIMEOUT 120 SKIP_RETURN_CODE 77)

  # Under a window manager, keys typed where the focus is: Ctrl-C stops a
  # runaway loop, and a line typed after gr_open is not lost; fast clicks
  # and pasted lines. Skipped where Xvfb, openbox, xdotool (or xclip) is
  # missing.
  foreach(scenario interrupt after_gr_open fast_click click_during_work paste paint)
    add_test(NAME gui/windowed_openbox_${scenario}
      COMMAND env VELK_EXAMPLES=${PROJECT_SOURCE_DIR}/examples
        ${CMAKE_CURRENT_LIST_DIR}/windowed_openbox.sh $<TARGET_FILE:velk>
        $<TARGET_FILE:windowed_screen_check> ${scenario})
    set_tests_properties(gui/windowed_openbox_${scenario} PROPERTIES LABELS gui TIMEOUT 180 SKIP_RETURN_CODE 77)
  endforeach()
endif()

# Asked for the windowed front end without a display, velk says so in one
# line and fails; it needs neither Qt nor a display, so it runs everywhere.
add_test(NAME windowed/gui_needs_display
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/windowed_no_display.sh $<TARGET_FILE:velk>)

