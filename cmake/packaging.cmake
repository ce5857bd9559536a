# The Debian package and the RPM, made by CPack from the install() rules (scripts/package runs
# it):
#   cpack --config CPackConfig.cmake          ->  package/<name>_<version>_<arch>.deb
#   cpack --config CPackConfig.cmake -G RPM   ->  package/<name>-<version>-1.<arch>.rpm
# CPack installs what is built and builds nothing itself (scripts/package builds first), so that
# packaging never rebuilds the tree under running tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LSI_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_LSI_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_comments.cmake)
set(CPACK_PACKAGE_CONTACT "LSI controller inventory maintainers <inventory-maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inventory of LSI storage controllers as CIM instances")
# The synopsis above is the first line; this is the extended description (lines of at most 79).
set(LSI_PACKAGE_DESCRIPTION
  "The inventory plug-in liblsicontroller.pi.so finds the LSI storage
controllers of a machine (SAS1064, SAS2 and SAS3 IR, LSI53C1020/1030 parallel
SCSI and MegaIDE), runs the LSI configuration utilities cfggen, sas2ircu,
sas3ircu, cfg1030 and hyperlin against them and publishes controllers,
volumes, disks, firmware, enclosures and their associations as ZORSG_ CIM
instances.
.
The package holds the plug-in, its class schema and the command-line host
inventory-host, which prints the inventory as MOF, JSON, a table or
Prometheus metrics for node_exporter's textfile collector, checks the health
of the storage as a monitoring plugin (--check), and serves the inventory
read-only over CIM-XML as a small WBEM server. Systemd units refresh the
metrics every 5 minutes and run the server; none is enabled on install. The
LSI utilities themselves are not part of it.")
# Debian wants the paragraph separator as a line holding a dot; an RPM description is plain text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${LSI_PACKAGE_DESCRIPTION}")
string(REPLACE "\n.\n" "\n\n" CPACK_RPM_PACKAGE_DESCRIPTION "${LSI_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build machine's architecture is the default; the i386 build makes an i386 package.
if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_RPM_PACKAGE_ARCHITECTURE i686)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries the binaries link (dpkg-shlibdeps); the private libraries are
# found in the package's own directory.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# lsmod and modprobe (kmod), lspci (pciutils): the plug-in runs them on every collection.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "kmod, pciutils")
# The collector that exports the metrics file, and a CIM client for the server.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "prometheus-node-exporter, sblim-wbemcli")
# Maintainer scripts: enable nothing on install, stop and disable on removal, and on purge forget
# the units' state and remove the metrics file.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  usr/${LSI_INSTALL_LIBDIR})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The RPM: the same files, the scriptlets of systemd's RPM macros written out (Debian has not the
# macros), requirements found by rpmbuild from the binaries.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_URL "https://example.org/lsicontroller-inventory")
set(CPACK_RPM_PACKAGE_SUMMARY "Inventory of LSI storage controllers as CIM instances")
set(CPACK_PACKAGE_VENDOR "The LSI controller inventory developers")
# The units name /usr/bin/inventory-host: the RPM is not relocatable.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# The RPM build file's preamble. The host libraries and the plug-in are the tool's own (found
# through its RUNPATH): the package neither provides them to other packages nor asks another
# package for them. The weak dependencies go here: CPack's CPACK_RPM_PACKAGE_SUGGESTS is dropped
# whenever `rpm --suggests` fails, which it does with current rpm. node_exporter is packaged
# under either name in the Red Hat family.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%global __provides_exclude_from ^/usr/${LSI_INSTALL_LIBDIR}/
%global __requires_exclude ^(libvyncore|libplugin[.]nsp|liblsicontroller[.]pi)[.]so
Recommends: kmod, pciutils
Suggests: (golang-github-prometheus-node-exporter or node_exporter), sblim-wbemcli")
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${PROJECT_SOURCE_DIR}/packaging/rpm/post)
set(CPACK_RPM_PRE_UNINSTALL_SCRIPT_FILE ${PROJECT_SOURCE_DIR}/packaging/rpm/preun)
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${PROJECT_SOURCE_DIR}/packaging/rpm/postun)
# The package owns its own directories only, not those of the file system's layout.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib/systemd /usr/lib/systemd/system
  /usr/lib/sysusers.d /usr/share/man /usr/share/man/man1 /usr/share/doc)
include(CPack)
