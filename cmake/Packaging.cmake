# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of both programs, made by CPack from what `cmake --install` lays out:
#   cmake --preset package && cmake --build --preset package && cpack --preset package
# Its dependencies are those that dpkg-shlibdeps finds for the binaries, and what they start or
# load by name: xdg-utils shows folders, Qt's SVG plugins draw the built-in window icon.
# One package holds both programs; see docs/packaging.md.
set(PACKAGE_NAME songlift-tracebox)
set(PACKAGE_CONTACT "The Songlift and Tracebox developers <songlift-tracebox@users.noreply.invalid>" CACHE STRING
    "The maintainer of the Debian package, as NAME <ADDRESS>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PACKAGE_CONTACT})
set(CPACK_PACKAGE_VENDOR "The Songlift and Tracebox developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy the music off an iPod, and report on its database")
set(CPACK_PACKAGE_DESCRIPTION [=[
Two small desktop programs for people who plug an iPod-family music player
into a Linux computer, where it mounts as a disk.

Songlift lists the players mounted, lets you pick one, and copies every
music file off it into one flat folder, Songlift in your desktop folder. It
never replaces or removes a file there, copies a song that is already there
only once, and names each song after its artist and title on request.

Tracebox waits until a player is mounted, then writes a diagnostic report on
it into the folder /Tracebox: the player's music database, copied and decoded
into XML property lists. A systemd user unit that starts it at login is
installed, but not enabled.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The paths in the package are those that the build was configured for (the systemd unit names
# the program by its full path).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, libqt6svg6")
# Qt's own catalogues: its dialogs' buttons in the user's language; English without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Folders made by the installation are 0755 whatever the umask of the build; set before the
# folders' install rules are made.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
