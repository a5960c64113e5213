# `cpack -G DEB` in the build tree: a Debian package of what `cmake --install` puts under /usr.
set(CPACK_PACKAGE_NAME mirelda)
set(CPACK_PACKAGE_VENDOR "Mirelda")
set(CPACK_PACKAGE_CONTACT "Mirelda developers <mirelda@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A to-do list for the desktop: events by day or by priority")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries the binary links (SDL2, Cairo, Pango, ICU, ...) become the dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Emoji in titles are drawn from it, in colour; without it they show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
include(CPack)
