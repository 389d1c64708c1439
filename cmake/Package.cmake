# Packages made with CPack from the install rules: natively the Debian package
# ornavel_<version>_amd64.deb (and ornavel-obs), its run-time dependencies
# found from the binaries by dpkg-shlibdeps; on Windows a zip of the module
# and a short text.
set(CPACK_PACKAGE_NAME ornavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Verquin Effects")
set(CPACK_PACKAGE_CONTACT "VQ Ornavel developers <ornavel@example.org>")
# The first line of each Debian package's description (CPack gives every
# package of a build the same one).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VQ Ornavel kaleidoscope video effect")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://support.example.org/ornavel")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME VQOrnavel-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends: what dpkg-shlibdeps finds the programs and modules linked to,
  # found when cpack runs (cmake/PackageDepends.cmake), and ffmpeg, which is
  # run, not linked: every movie is decoded and encoded by it. CPack's own
  # CPACK_DEBIAN_PACKAGE_SHLIBDEPS would also write postinst and postrm
  # scripts that call ldconfig for any shared object one folder below
  # /usr/lib, as the module, the image object and the frei0r filter are:
  # plugins in folders ldconfig never reads, and dpkg's trigger runs
  # ldconfig where it is needed anyway (lintian: maintscript-calls-ldconfig).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(ornavel_packaged $<TARGET_FILE:ornavel> $<TARGET_FILE:VQOrnavel> $<TARGET_FILE:ornavel_images>)
  if(TARGET vq_ornavel)
    list(APPEND ornavel_packaged $<TARGET_FILE:vq_ornavel>)
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake CONTENT
"set(ORNAVEL_PACKAGED_BINARIES \"${ornavel_packaged}\")
set(ORNAVEL_PACKAGE_DEPENDS_WORK \"${CMAKE_BINARY_DIR}/package-depends\")
set(ORNAVEL_PACKAGE_RUNS \"ffmpeg\")
include(\"${PROJECT_SOURCE_DIR}/cmake/PackageDepends.cmake\")
")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
  # melt and GStreamer load the filter.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "melt, gstreamer1.0-plugins-bad, kdenlive, shotcut")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The summary comes first by itself; an empty line parts paragraphs.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VQ Ornavel divides the frame into square cells and folds every pixel into
its cell by one of nine mirroring styles, turned by the pattern angle and
placed around a centre on the source. It renders 8-bit, 16-bit and float
frames and makes its own motion blur.

This package holds the ornavel renderer, which renders pictures, image
sequences and movies through the effect module, the module itself, and a
frei0r filter (vq_ornavel) through which ffmpeg, melt, Kdenlive, Shotcut
and GStreamer use the effect.")
  # The OBS filter in a package of its own, so that only who wants it needs
  # libobs; it needs the module of the main package.
  if(TARGET vq-ornavel)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL main obs)
    set(CPACK_DEBIAN_MAIN_PACKAGE_NAME ornavel)
    set(CPACK_DEBIAN_MAIN_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
    set(CPACK_DEBIAN_OBS_PACKAGE_NAME ornavel-obs)
    set(CPACK_DEBIAN_OBS_PACKAGE_DEPENDS "ornavel (= ${PROJECT_VERSION})")
    # Its libraries as dpkg-shlibdeps finds them (libobs): CPack's own run
    # here, since its filter lies two folders below /usr/lib, where CPack
    # adds no ldconfig call.
    set(CPACK_DEBIAN_OBS_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_OBS_PACKAGE_RECOMMENDS obs-studio)
    set(CPACK_DEBIAN_OBS_PACKAGE_SUGGESTS "")
    set(CPACK_DEBIAN_OBS_DESCRIPTION "This package holds the VQ Ornavel Kaleidoscope filter for OBS Studio: a
video filter for any source that renders the effect module of the ornavel
package exactly, on the CPU, as the ornavel renderer does.")
  endif()
endif()
include(CPack)
