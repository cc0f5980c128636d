# The desktop files: the launcher validates, the MIME type reads as a
# database, and the launcher's icon is the windows' icon.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(desktop_files ${PROJECT_SOURCE_DIR}/ui/windowed/desktop)
add_test(NAME desktop/icon COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/gen-icon --check)
find_program(VELK_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(VELK_DESKTOP_FILE_VALIDATE)
  add_test(NAME desktop/launcher COMMAND ${VELK_DESKTOP_FILE_VALIDATE} ${desktop_files}/velk.desktop)
endif()
find_program(VELK_UPDATE_MIME_DATABASE update-mime-database)
if(VELK_UPDATE_MIME_DATABASE)
  add_test(NAME desktop/mime-type COMMAND sh -c
    "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; mkdir -p $d/packages; cp ${desktop_files}/velk-mime.xml $d/packages/velk.xml; XDG_DATA_DIRS=$d ${VELK_UPDATE_MIME_DATABASE} $d 2>&1 | tee $d/log; ! test -s $d/log; grep -qx '50:text/x-velk:\\*\\.vk' $d/globs2")
endif()
