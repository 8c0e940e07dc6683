# The Debian package, made by `cpack` from a build configured for it (scripts/build-deb.sh:
# CMAKE_INSTALL_PREFIX=/usr, HALVORA_BUNDLE_TYPE=deb).
#
# Name, version, maintainer, description and homepage are not set here: the build writes
# them from the compiled configuration into the file below, which cpack reads when it runs.
# The desktop database and the icon cache need no maintainer scripts: desktop-file-utils and
# hicolor-icon-theme watch /usr/share/applications and /usr/share/icons/hicolor with dpkg
# file triggers and refresh them whenever a package changes files there.
set(CPACK_GENERATOR DEB)
set(CPACK_PROJECT_CONFIG_FILE ${HALVORA_PACKAGING_DIR}/cpack/package-settings.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from what the binaries link (dpkg-shlibdeps); the two below are loaded at run
# time, not linked: GIO's TLS module and the CA bundle it trusts, without which the
# application's https origin cannot load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "glib-networking, ca-certificates")
# Spell checking finds its dictionaries through enchant at run time; without them it stays
# off. Turkish and English are what the application's users write in (README: another
# language is one more hunspell-* package).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-tr, hunspell-en-us")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
