# ornavel preview: its sources, the web server library, and the page compiled
# in from page/ (any file there is served; index.html as "/").
pkg_check_modules(CppHttplib REQUIRED IMPORTED_TARGET cpp-httplib)
set(ORNAVEL_PREVIEW_DIR ${CMAKE_CURRENT_SOURCE_DIR}/preview)
file(GLOB ORNAVEL_PREVIEW_SOURCES CONFIGURE_DEPENDS ${ORNAVEL_PREVIEW_DIR}/*.cpp)
file(GLOB ORNAVEL_PAGE_FILES CONFIGURE_DEPENDS
  ${ORNAVEL_PREVIEW_DIR}/page/*.html ${ORNAVEL_PREVIEW_DIR}/page/*.css ${ORNAVEL_PREVIEW_DIR}/page/*.js)
string(REPLACE ";" "|" ORNAVEL_PAGE_FILE_LIST "${ORNAVEL_PAGE_FILES}")
set(ORNAVEL_PAGE_CPP ${CMAKE_CURRENT_BINARY_DIR}/PageFiles.cpp)
add_custom_command(OUTPUT ${ORNAVEL_PAGE_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ORNAVEL_PAGE_CPP} "-DFILES=${ORNAVEL_PAGE_FILE_LIST}"
    -P ${ORNAVEL_PREVIEW_DIR}/EmbedPage.cmake
  DEPENDS ${ORNAVEL_PAGE_FILES} ${ORNAVEL_PREVIEW_DIR}/EmbedPage.cmake
  COMMENT "Compiling the preview page into the program" VERBATIM)
list(APPEND ORNAVEL_PREVIEW_SOURCES ${ORNAVEL_PAGE_CPP})
