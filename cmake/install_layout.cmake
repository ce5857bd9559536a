# Where an installation puts things, below any prefix:
#   bin/inventory-host
#   lib/<multiarch triplet>/inventory-host/          libvyncore.so, libplugin.nsp.so
#   lib/<multiarch triplet>/inventory-host/plugins/  liblsicontroller.pi.so
#   share/inventory-host/zorsg.mof, interop.mof (the server's interop namespace), the alert rules
#   share/man/man1/inventory-host.1.gz
#   share/doc/<package>/                              copyright, changelog.gz, administration.md.gz
#   share/doc/<package>/examples/                     the WBEM server's settings
#   lib/systemd/system/                               the units of contrib/systemd/
#   lib/sysusers.d/<package>.conf                     the WBEM server's account
# The tool finds the plug-in and the schema relative to its own location, so every path here is
# relative to the prefix and an installed tree works wherever it is unpacked.
include(GNUInstallDirs)

if(CMAKE_LIBRARY_ARCHITECTURE)
  set(LSI_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/inventory-host)
else()
  set(LSI_INSTALL_LIBDIR lib/inventory-host)
endif()
set(LSI_INSTALL_BINDIR bin)
set(LSI_INSTALL_PLUGINDIR ${LSI_INSTALL_LIBDIR}/plugins)
set(LSI_INSTALL_SCHEMADIR share/inventory-host)
set(LSI_PACKAGE_NAME lsicontroller-inventory)
set(LSI_INSTALL_DOCDIR share/doc/${LSI_PACKAGE_NAME})
set(LSI_INSTALL_UNITDIR lib/systemd/system)
set(LSI_INSTALL_SYSUSERSDIR lib/sysusers.d)

# Paths of the plug-in and the schema relative to the tool's directory, in the build tree and in
# an installed tree; inventory-host gets them compiled in.
set(LSI_BUILD_PLUGIN_FROM_TOOL ../lib/liblsicontroller.pi.so)
set(LSI_BUILD_SCHEMA_FROM_TOOL ../share/inventory-host/zorsg.mof)
file(RELATIVE_PATH LSI_INSTALL_PLUGIN_FROM_TOOL /prefix/${LSI_INSTALL_BINDIR}
  /prefix/${LSI_INSTALL_PLUGINDIR}/liblsicontroller.pi.so)
file(RELATIVE_PATH LSI_INSTALL_SCHEMA_FROM_TOOL /prefix/${LSI_INSTALL_BINDIR}
  /prefix/${LSI_INSTALL_SCHEMADIR}/zorsg.mof)
file(RELATIVE_PATH LSI_INSTALL_RPATH_FROM_TOOL /prefix/${LSI_INSTALL_BINDIR}
  /prefix/${LSI_INSTALL_LIBDIR})

