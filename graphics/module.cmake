# The Qt module: the platform layer, the graphic windows and (from
# ui/windowed/windowed.cmake) the windowed front end, in one shared library that the
# program opens at run time. It calls back into the program's own symbols,
# so it does not link the interpreter.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

# The graphic windows' rules, the built-ins and the rasterizer are the same
# for every front end; they must build without Qt, which the extra object
# library checks on every build.
set(VELK_GFX_PORTABLE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/raster.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/graphics/gwin.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/graphics/builtins.cpp
)
add_library(velk_gfx_portable OBJECT ${VELK_GFX_PORTABLE_SOURCES})
target_include_directories(velk_gfx_portable PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

set(VELK_GFX_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/platform.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/surface.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/window.cpp
  ${VELK_GFX_PORTABLE_SOURCES}
)

# The same sources for tests, which link them with the interpreter directly.
add_library(velk_gfx OBJECT ${VELK_GFX_SOURCES})
target_include_directories(velk_gfx PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velk_gfx PUBLIC Qt6::Widgets)
set_target_properties(velk_gfx PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

add_library(velk_qt SHARED ${CMAKE_CURRENT_SOURCE_DIR}/graphics/module.cpp $<TARGET_OBJECTS:velk_gfx>)
target_include_directories(velk_qt PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velk_qt PRIVATE Qt6::Widgets)
set_target_properties(velk_qt PROPERTIES
  OUTPUT_NAME velk-qt
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# The program loads the module when a graphics built-in first runs.
add_dependencies(velk velk_qt)
install(TARGETS velk_qt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velk)

option(VELK_WINDOWED "Build the windowed front end into the Qt module" ON)
if(VELK_WINDOWED)
  include(${CMAKE_CURRENT_SOURCE_DIR}/ui/windowed/windowed.cmake)
endif()
