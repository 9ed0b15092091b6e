# The Debian package: `cpack -G DEB` in a build directory (scripts/package.sh does it all).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zembra)
set(CPACK_PACKAGE_VENDOR "The ZEMBRA developers")
set(CPACK_PACKAGE_CONTACT "${ZEMBRA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find files present more than once and delete the copies")
# Lines of at most 79 characters: the control file indents each by one.
set(CPACK_PACKAGE_DESCRIPTION
    "ZEMBRA finds files that are present more than once across up to 16
folders, reports every duplicate pair, and deletes the duplicates that lie
in the folders marked for deletion. Two files count as the same by name, by
name and last-write time, or by name, size and every byte. The last copy is
never deleted, nor a file that changed after the search. Its window is in
Japanese; zembra-run runs the same search from the command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEMBRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZEMBRA_HOMEPAGE}")
# Qt's libraries and the C++ run-time come from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is Japanese: without a Japanese font its texts are boxes; without Qt's
# translations only the texts that Qt draws itself stay in English.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-japanese-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
