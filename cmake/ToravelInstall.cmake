# Install rules and the Debian package. Included from src/app, where the toravel target and the
# page folders are known.
#
# The installed tree, relative to the prefix (/usr for the package, any folder for a release):
#   bin/toravel
#   lib/toravel/out-sf6/...          the Street Fighter 6 pages
#   lib/toravel/ocr/...              the text-recognition runtime (a native library) and its models
#   share/applications/com.toravel.app.desktop
#   share/icons/hicolor/<size>/apps/com.toravel.app.png, .../scalable/apps/com.toravel.app.svg
#   share/metainfo/com.toravel.app.metainfo.xml
#   share/doc/toravel/{copyright,changelog.gz}
#   share/lintian/overrides/toravel
# The executable finds lib/toravel from its own place (bin/../lib/toravel), so the same tree runs
# from any prefix and from an unpacked update; in the build tree its resources lie beside it.

set(TORAVEL_APP_ID com.toravel.app)
set(_linux ${CMAKE_SOURCE_DIR}/resources/linux)
set(_gen ${CMAKE_BINARY_DIR}/install-files)

# Icons of the hicolor theme at the usual sizes, rendered from the logo.
set(TORAVEL_ICON_SIZES 16 24 32 48 64 128 256 512)
set(_icons)
foreach(size IN LISTS TORAVEL_ICON_SIZES)
  set(_png ${_gen}/icons/hicolor/${size}x${size}/apps/${TORAVEL_APP_ID}.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}/icons/hicolor/${size}x${size}/apps
    COMMAND toravel-render-icon ${CMAKE_SOURCE_DIR}/public/logo.svg ${size} ${_png}
    DEPENDS toravel-render-icon ${CMAKE_SOURCE_DIR}/public/logo.svg
    COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
  list(APPEND _icons ${_png})
endforeach()

# The metainfo's release and the package changelog carry the program's version.
execute_process(COMMAND date -u -R -d "${TORAVEL_RELEASE_DATE} 00:00:00"
  OUTPUT_VARIABLE TORAVEL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${_linux}/${TORAVEL_APP_ID}.metainfo.xml.in ${_gen}/${TORAVEL_APP_ID}.metainfo.xml @ONLY)
configure_file(${_linux}/changelog.in ${_gen}/changelog @ONLY)
add_custom_command(OUTPUT ${_gen}/changelog.gz
  COMMAND gzip -9nc ${_gen}/changelog > ${_gen}/changelog.gz
  DEPENDS ${_gen}/changelog
  COMMENT "Compressing the changelog")
# Everything the install rules take: `cmake --build --target toravel_install_files` before
# `cmake --install` or `cpack` (which build nothing themselves, see CMAKE_SKIP_INSTALL_ALL_DEPENDENCY).
add_custom_target(toravel_install_files ALL DEPENDS ${_icons} ${_gen}/changelog.gz)
add_dependencies(toravel_install_files toravel toravel_ocr_resources)

install(TARGETS toravel RUNTIME DESTINATION bin)
install(DIRECTORY ${TORAVEL_PAGES_OUT_SF6}/ DESTINATION lib/toravel/out-sf6)
if(TORAVEL_OCR_RESOURCES_READY)
  install(DIRECTORY ${TORAVEL_OCR_RESOURCE_DIR}/ DESTINATION lib/toravel/ocr)
endif()
install(FILES ${_linux}/${TORAVEL_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${_gen}/${TORAVEL_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${_gen}/icons/hicolor DESTINATION share/icons)
install(FILES ${CMAKE_SOURCE_DIR}/public/logo.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${TORAVEL_APP_ID}.svg)
install(FILES ${_linux}/copyright ${_gen}/changelog.gz DESTINATION share/doc/toravel)
install(FILES ${_linux}/toravel.lintian-overrides DESTINATION share/lintian/overrides RENAME toravel)

# The Debian package: `cpack -G DEB` in the build folder (build it with TORAVEL_TEST_HOOKS=OFF and TORAVEL_DEV_RUN=OFF).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME toravel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR TORAVEL)
set(CPACK_PACKAGE_CONTACT "${TORAVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "match log and study companion for TEKKEN 8 and Street Fighter 6")
# The long description; CPack puts the summary above it as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TORAVEL runs beside the game. It finds the game's window, recognises the
versus screen, the round marks and the result screen, reads the player names,
and keeps a match log with statistics, playtime and study notes, shown in
two embedded web views.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": that section is for packages that hold a game.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://toravel.app)
# The libraries the binaries link (GTK, WebKitGTK, Tesseract, libcurl, ...) come from
# dpkg-shlibdeps (ToravelPackageDepends.cmake); named here are the language data Tesseract loads
# at run time and xdg-open, which opens links in the user's browser.
set(CPACK_TORAVEL_RUNTIME_DEPENDS
  "tesseract-ocr-eng, tesseract-ocr-jpn, tesseract-ocr-kor, tesseract-ocr-rus, xdg-utils")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/ToravelPackageDepends.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
