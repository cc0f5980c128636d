# Graphic windows and the mouse under Qt's offscreen platform, and once on
# a real X server; every case carries the label gui.
if(TARGET velk_gfx)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  foreach(name graphics_draw_test graphics_mouse_test graphics_screen_test)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/gui/${name}.cpp)
    target_link_libraries(${name} PRIVATE velkcore velk_gfx Qt6::Test Qt6::Widgets)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endforeach()
  add_executable(graphics_raster_test ${CMAKE_CURRENT_SOURCE_DIR}/gui/graphics_raster_test.cpp)
  target_link_libraries(graphics_raster_test PRIVATE velkcore velk_gfx Qt6::Test Qt6::Widgets)
  set_target_properties(graphics_raster_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(graphics_screen_test PRIVATE VELK_PROGRAM="$<TARGET_FILE:velk>")
  foreach(name graphics_draw_test graphics_mouse_test graphics_raster_test)
    add_test(NAME gui/${name} COMMAND ${name})
    set_tests_properties(gui/${name} PROPERTIES LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
  find_program(XVFB_RUN xvfb-run REQUIRED)
  add_test(NAME gui/graphics_screen_test
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:graphics_screen_test>)
  set_tests_properties(gui/graphics_screen_test PROPERTIES LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()

# The transcripts of the graphics built-ins draw headless whatever display
# the test run has; without the module they cannot run at all.
file(GLOB graphics_transcripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/transcripts/graphics/*.transcript)
foreach(case ${graphics_transcripts})
  get_filename_component(name ${case} NAME_WE)
  if(TEST transcript/graphics/${name})
    set_tests_properties(transcript/graphics/${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(NOT TARGET velk_qt)
      set_tests_properties(transcript/graphics/${name} PROPERTIES DISABLED TRUE)
    endif()
  endif()
endforeach()

# Without the module the program still runs; no display or Qt is needed.
add_test(NAME graphics/no_module
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui/graphics_no_module.sh $<TARGET_FILE:velk> ${CMAKE_INSTALL_FULL_LIBDIR}/velk)
