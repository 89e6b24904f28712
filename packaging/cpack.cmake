# The Debian package: `cpack -G DEB` in the build folder makes morvane_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvane developers")
set(CPACK_PACKAGE_CONTACT "Morvane developers <morvane@apps.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "podcast player for the daily radio show Orlo")
set(CPACK_PACKAGE_DESCRIPTION
  "Morvane lists the episodes of the daily radio show Orlo by date, streams the\n\
chosen one, downloads it with a progress window that can cancel, or copies\n\
its address. The user interface is Korean.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://apps.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: libmpv at the first open, libcurl (which
# the binary may load itself rather than link), a Hangul font (without one every caption is
# boxes), Qt's Korean texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libmpv2, libcurl4, fonts-nanum | fonts-noto-cjk, qt6-translations-l10n")
# Qt's wayland platform, for a Wayland session without an X display beside it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
