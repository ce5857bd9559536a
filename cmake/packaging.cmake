# The Debian package, made by CPack from the install() rules (scripts/package runs it):
#   cpack --config build/CPackConfig.cmake   ->  build/package/<name>_<version>_<arch>.deb
# CPack installs what is built and builds nothing itself (scripts/package builds first), so that
# packaging never rebuilds the tree under running tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LSI_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "LSI controller inventory maintainers <inventory-maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inventory of LSI storage controllers as CIM instances")
# The synopsis above is the first line; this is the extended description (lines of at most 79).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The inventory plug-in liblsicontroller.pi.so finds the LSI storage
controllers of a machine (SAS1064, LSI53C1020/1030 parallel SCSI and MegaIDE),
runs the LSI configuration utilities cfggen, cfg1030 and hyperlin against them
and publishes controllers, volumes, disks, firmware, enclosures and their
associations as ZORSG_ CIM instances.
.
The package holds the plug-in, its class schema and the command-line host
inventory-host, which loads the plug-in and prints the inventory as MOF or
JSON. The LSI utilities themselves are not part of it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build machine's architecture is the default; the i386 build makes an i386 package.
if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries the binaries link (dpkg-shlibdeps); the private libraries are
# found in the package's own directory.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# lsmod and modprobe (kmod), lspci (pciutils): the plug-in runs them on every collection.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "kmod, pciutils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  usr/${LSI_INSTALL_LIBDIR})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
