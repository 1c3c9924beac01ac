# cpack -G DEB: vestrel_<version>_amd64.deb, installing to /usr what
# VestrelInstall.cmake installs. CPack rather than a debian/ directory: the
# package is built from the same CMake tree as every other build, by one
# command (scripts/package), with no second description of the files to keep
# in step; dpkg-shlibdeps still finds the library dependencies.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Vestrel Project <maintainers@vestrel.example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VESTREL_HOMEPAGE})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# CPack puts the summary first and the description below it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop mail watcher with a Japanese interface")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "This program watches one POP3 mailbox at an interval of 1 to 180 minutes,
tests every new message against up to ten keyword conditions (in the
subject, the sender or the body) and, for each condition that matches,
sends a notification, forwards the message to up to five addresses, or
deletes it from the server.

Every action goes to a job log, and handled messages are remembered so that
nothing is acted on twice, also after a crash or a power cut. It speaks
SSL/TLS and STARTTLS, signs in to Microsoft and Google with OAuth2, keeps
passwords in the desktop's keyring (Secret Service) and shows trouble in the
tray and as a desktop notification.")

# The libraries come from dpkg-shlibdeps. What no library names: the trust
# store for TLS, the session bus for the keyring and the notifications,
# libsecret (which QtKeychain opens at run time) and a Japanese font for the
# window's Gothic and Mincho faces. A keyring is only recommended: without
# one the passwords are kept in owner-only encrypted files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ca-certificates, default-dbus-session-bus | dbus-session-bus, libsecret-1-0, fonts-ipafont-gothic | fonts-ipaexfont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | kwalletmanager | keepassxc, fonts-ipafont-mincho | fonts-ipaexfont-mincho")

include(CPack)
