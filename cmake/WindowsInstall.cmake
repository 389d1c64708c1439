# The Windows deliverable: VQOrnavel.dll (its property list inside as a
# resource) and a short text on where it goes, at the top of the zip. The
# text with Windows line ends, so that Notepad shows its lines.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt ${CMAKE_BINARY_DIR}/packaging/README.txt
  @ONLY NEWLINE_STYLE CRLF)
install(TARGETS VQOrnavel RUNTIME DESTINATION . LIBRARY DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
