# Debian packages through CPack: `kestrum` (the programs, their manual pages
# and documentation: install component `runtime`) and `libkestrum-dev` (the
# headers, the static library, the CMake package and the pkg-config file:
# component `dev`). `cmake --workflow --preset package` writes both into
# build/package/ under Debian's file names.
set(KESTRUM_MAINTAINER "The kestrum authors <kestrum@example.org>"
    CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "The kestrum authors")
set(CPACK_PACKAGE_CONTACT "${KESTRUM_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from dpkg-shlibdeps, run on the binaries in each package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Each package's description below starts with its own synopsis. CPack puts
# the project-wide summary in front of a description unless the summary is
# CPack's own default, so it is set to that default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME kestrum)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION [=[finds and loads a service's configuration file
kestrum looks for config.json beside its executable, under
$LOCALAPPDATA/kestrum and under ~/.config/kestrum, in that order, and loads
the first file that it can read and decode (strict JSON in UTF-8) into its
settings record. It prints nothing: its exit status says whether a
configuration was loaded, so that service managers and start scripts can
check one before a service starts.
.
kestrum-config runs the same search and reader and reports what they found:
each candidate's outcome, every problem with its line and column, and the
value and origin of every setting, as text or as JSON.]=])

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkestrum-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION [=[C++ library that finds and loads a service's configuration file
libkestrum is the loader behind kestrum, for a C++20 service that wants its
settings in process: configReader() searches the same three places for
config.json and decodes the first file that loads into a settings record,
without printing anything; failures are returned as values. A watcher
follows the file while the service runs, as editors, deploy tools and
Kubernetes replace it, and reloads it all or nothing.
.
This package holds the headers, the static library, the CMake package
(find_package(kestrum 1 CONFIG) gives the target kestrum::kestrum), the
pkg-config file, the kestrum(3) manual page and the examples.]=])

include(CPack)
