# The installed tree, laid out as a Debian tool's (cmake --install build/release
# --prefix P):
#   P/bin/ornavel                          the renderer
#   P/lib/ornavel/VQOrnavel.so, .pipl      the module, found from bin/ as ../lib/ornavel
#   P/lib/ornavel/OrnavelImages.so         the image file support, found the same way
#   P/lib/ornavel/ornavel-decode           the movie decoder helper, found the same way
#   P/lib/frei0r-1/vq_ornavel.so           the frei0r filter, found by ffmpeg, MLT and
#                                          GStreamer; it finds the module as ../ornavel
#   P/lib/<arch>/obs-plugins/vq-ornavel.so  the OBS filter, where OBS looks; it finds the
#                                          module as ../../ornavel
#   P/share/obs/obs-plugins/vq-ornavel/    its texts
#   P/share/man/man1/ornavel.1.gz          the manual page, written from --help-all
#   P/share/bash-completion/completions/ornavel
#   P/share/kdenlive/effects/frei0r_vq_ornavel.xml   written by the build from the filter
#   P/share/shotcut/qml/filters/vq_ornavel/           Shotcut's filter description, panel and
#                                          handle, and the defaults the build wrote
#   P/share/doc/ornavel/                   README, CHANGELOG, copyright, changelog.gz,
#                                          and docs/ with what the README links to
# Native, unsanitized builds only: the manual page is written by running the
# renderer.
# Two Debian packages: ornavel (component main) with everything but the OBS
# filter, and ornavel-obs (component obs), which alone needs libobs.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME main)
set(ORNAVEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ORNAVEL_PACKAGING_BUILD_DIR ${CMAKE_BINARY_DIR}/packaging)
set(ORNAVEL_INSTALL_MODULE_DIR lib/ornavel)
set(ORNAVEL_INSTALL_DOC_DIR share/doc/ornavel)

install(TARGETS ornavel RUNTIME DESTINATION bin)
install(TARGETS VQOrnavel ornavel_images LIBRARY DESTINATION ${ORNAVEL_INSTALL_MODULE_DIR})
install(TARGETS ornavel-decode RUNTIME DESTINATION ${ORNAVEL_INSTALL_MODULE_DIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/VQOrnavel.pipl DESTINATION ${ORNAVEL_INSTALL_MODULE_DIR})
if(TARGET vq_ornavel)
  install(TARGETS vq_ornavel LIBRARY DESTINATION lib/frei0r-1)
  install(FILES ${ORNAVEL_KDENLIVE_DESCRIPTION} DESTINATION share/kdenlive/effects)
  install(FILES ${PROJECT_SOURCE_DIR}/frei0r/shotcut/meta.qml ${PROJECT_SOURCE_DIR}/frei0r/shotcut/ui.qml
    ${PROJECT_SOURCE_DIR}/frei0r/shotcut/vui.qml ${ORNAVEL_SHOTCUT_PARAMETERS}
    DESTINATION share/shotcut/qml/filters/vq_ornavel)
endif()

if(TARGET vq-ornavel)
  install(TARGETS vq-ornavel LIBRARY DESTINATION lib/${CMAKE_LIBRARY_ARCHITECTURE}/obs-plugins COMPONENT obs)
  install(DIRECTORY ${ORNAVEL_OBS_DATA_DIR}/ DESTINATION share/obs/obs-plugins/vq-ornavel COMPONENT obs)
  # A Debian package carries its own copyright and changelog.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION share/doc/ornavel-obs COMPONENT obs)
endif()

# The manual page, written from the built renderer's own help (that of the
# program and of every command it lists, see packaging/help-for-man.py), so
# that it lists what --help lists; compressed as Debian keeps manual pages.
# help2man runs a stand-in named ornavel, since it names the page after the
# program it runs.
find_program(ORNAVEL_HELP2MAN help2man REQUIRED)
find_program(ORNAVEL_GZIP gzip REQUIRED)
find_program(ORNAVEL_PYTHON3 python3 REQUIRED)
set(ORNAVEL_MAN_PAGE ${ORNAVEL_PACKAGING_BUILD_DIR}/ornavel.1)
set(ORNAVEL_MAN_HELP ${ORNAVEL_PACKAGING_BUILD_DIR}/help/ornavel)
file(GENERATE OUTPUT ${ORNAVEL_MAN_HELP}
  CONTENT "#!/bin/sh\nexec ${ORNAVEL_PYTHON3} ${ORNAVEL_PACKAGING_DIR}/help-for-man.py $<TARGET_FILE:ornavel> \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_custom_command(OUTPUT ${ORNAVEL_MAN_PAGE} ${ORNAVEL_MAN_PAGE}.gz
  COMMAND ${ORNAVEL_HELP2MAN} --no-info --section=1 --source=Ornavel
    "--name=render the VQ Ornavel kaleidoscope video effect"
    --include=${ORNAVEL_PACKAGING_DIR}/ornavel.h2m --output=${ORNAVEL_MAN_PAGE} ${ORNAVEL_MAN_HELP}
  COMMAND ${ORNAVEL_GZIP} -9nkf ${ORNAVEL_MAN_PAGE}
  DEPENDS ornavel VQOrnavel ornavel_property_list ${ORNAVEL_MAN_HELP}
    ${ORNAVEL_PACKAGING_DIR}/help-for-man.py ${ORNAVEL_PACKAGING_DIR}/ornavel.h2m
  COMMENT "Writing the manual page ornavel.1"
  VERBATIM)

# Debian's changelog of a native package, from the project version.
string(TIMESTAMP ORNAVEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${ORNAVEL_PACKAGING_DIR}/changelog.Debian.in ${ORNAVEL_PACKAGING_BUILD_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${ORNAVEL_PACKAGING_BUILD_DIR}/changelog.gz
  COMMAND ${ORNAVEL_GZIP} -9nkf ${ORNAVEL_PACKAGING_BUILD_DIR}/changelog
  DEPENDS ${ORNAVEL_PACKAGING_BUILD_DIR}/changelog
  VERBATIM)
add_custom_target(ornavel_install_files ALL
  DEPENDS ${ORNAVEL_MAN_PAGE}.gz ${ORNAVEL_PACKAGING_BUILD_DIR}/changelog.gz)

install(FILES ${ORNAVEL_MAN_PAGE}.gz DESTINATION share/man/man1)
install(FILES ${ORNAVEL_PACKAGING_DIR}/ornavel.bash-completion
  DESTINATION share/bash-completion/completions RENAME ornavel)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  ${ORNAVEL_PACKAGING_DIR}/copyright ${ORNAVEL_PACKAGING_BUILD_DIR}/changelog.gz
  DESTINATION ${ORNAVEL_INSTALL_DOC_DIR})
# What the README links to, beside it as in the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md DESTINATION ${ORNAVEL_INSTALL_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/farm.md ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md
  ${PROJECT_SOURCE_DIR}/docs/preview.png ${PROJECT_SOURCE_DIR}/docs/styles.png
  DESTINATION ${ORNAVEL_INSTALL_DOC_DIR}/docs)
