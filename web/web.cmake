# The browser build: `emcmake cmake -S . -B build-web` (scripts/web). The
# interpreter runs in a Web Worker and waits on a SharedArrayBuffer the
# page writes into (web/platform/channel.h). Non-local exits are wasm
# exceptions, which cost nothing until one is thrown; Debian's emscripten
# has their runtime only for an unshared wasm memory, so the wasm memory is
# not shared (and needs no -pthread).
set(VELK_WEB_FLAGS -fwasm-exceptions)
target_compile_options(velkcore PUBLIC ${VELK_WEB_FLAGS})
target_compile_definitions(velkcore PRIVATE [=[VELK_EDITION_LINE="*     Browser edition (wasm)     *"]=])

add_executable(velk_web
  web/main.cpp
  web/console.cpp
  web/files.cpp
  web/stack.cpp
  web/gui_module_static.cpp
  web/platform/channel.cpp
  web/platform/platform.cpp
  web/platform/window.cpp
  web/platform/surface.cpp
  web/graphics_module.cpp
  platform/raster.cpp
  graphics/gwin.cpp
  graphics/builtins.cpp
  ui/text/transcript.cpp
  ui/text/columns.cpp
  ui/text/completion.cpp
)
target_link_libraries(velk_web PRIVATE velkcore)
set_target_properties(velk_web PROPERTIES OUTPUT_NAME velk RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page)
target_link_options(velk_web PRIVATE ${VELK_WEB_FLAGS}
  -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=1GB -sTOTAL_STACK=8MB -sEXPORTED_RUNTIME_METHODS=FS
  -sENVIRONMENT=worker
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/examples@/velk/examples"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/docs/reference.md@/velk/reference.md")

# The channel's constants, for the page: written from the header.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page/channel.js
  COMMAND ${CMAKE_COMMAND} -DHEADER=${CMAKE_SOURCE_DIR}/web/platform/channel.h
    -DOUTPUT=${CMAKE_BINARY_DIR}/page/channel.js -P ${CMAKE_SOURCE_DIR}/web/channel_js.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/web/platform/channel.h ${CMAKE_SOURCE_DIR}/web/channel_js.cmake)
add_custom_target(velk_channel_js DEPENDS ${CMAKE_BINARY_DIR}/page/channel.js)
add_dependencies(velk_web velk_channel_js)

# The page itself: copied beside the program.
file(GLOB VELK_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/page/*)
foreach(page_file ${VELK_PAGE_FILES})
  get_filename_component(page_name ${page_file} NAME)
  configure_file(${page_file} ${CMAKE_BINARY_DIR}/page/${page_name} COPYONLY)
endforeach()
