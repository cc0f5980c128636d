# The windowed front end, built into the Qt module.
set(VELK_WINDOWED_SOURCES
  ${PROJECT_SOURCE_DIR}/ui/text/transcript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inputline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loaddialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/busy.cpp
  ${PROJECT_SOURCE_DIR}/ui/text/columns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../history_file.cpp
  ${PROJECT_SOURCE_DIR}/ui/text/completion.cpp
  ${PROJECT_SOURCE_DIR}/ui/reference_file.cpp
)
set(VELK_WINDOWED_DOCS ${CMAKE_CURRENT_LIST_DIR}/../../docs)
if(TARGET velk_qt)
  target_sources(velk_qt PRIVATE ${VELK_WINDOWED_SOURCES})
endif()
install(DIRECTORY ${VELK_WINDOWED_DOCS}/pictures DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The desktop's launcher and icon (freedesktop conventions).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/desktop/velk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/desktop/velk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# .vk files are text/x-velk; the launcher opens one given to it (%f).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/desktop/velk-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME velk.xml)
