# install() rules of the layout described in install_layout.cmake.
install(TARGETS vyncore plugin_nsp LIBRARY DESTINATION ${LSI_INSTALL_LIBDIR})
install(TARGETS lsicontroller LIBRARY DESTINATION ${LSI_INSTALL_PLUGINDIR})
install(TARGETS inventory-host-installed RUNTIME DESTINATION ${LSI_INSTALL_BINDIR})
install(FILES ${ZORSG_SCHEMA_BUILT} ${INTEROP_SCHEMA_BUILT} DESTINATION ${LSI_INSTALL_SCHEMADIR})
# The Prometheus alert rules for the metrics of --format prometheus, beside the schema.
install(FILES ${PROJECT_SOURCE_DIR}/contrib/prometheus/lsi-controller-alerts.yml
  DESTINATION ${LSI_INSTALL_SCHEMADIR})
set_target_properties(plugin_nsp PROPERTIES INSTALL_RPATH "\$ORIGIN")
set_target_properties(lsicontroller PROPERTIES INSTALL_RPATH "\$ORIGIN/..")
set_target_properties(inventory-host-installed PROPERTIES
  INSTALL_RPATH "\$ORIGIN/${LSI_INSTALL_RPATH_FROM_TOOL}")

# The man page, the changelog and the administrator's guide (not the developers' README),
# compressed the way Debian wants them (gzip -9n: no name and no time stamp inside, so that the
# package is reproducible).
find_program(LSI_GZIP gzip REQUIRED)
set(LSI_COMPRESSED_DOCS)
foreach(doc man/inventory-host.1 packaging/debian/changelog doc/administration.md)
  get_filename_component(doc_name ${doc} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/doc/${doc_name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${LSI_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/${doc} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${doc}
    VERBATIM)
  list(APPEND LSI_COMPRESSED_DOCS ${compressed})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${LSI_COMPRESSED_DOCS})
install(FILES ${CMAKE_BINARY_DIR}/doc/inventory-host.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_BINARY_DIR}/doc/administration.md.gz
  ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
  DESTINATION ${LSI_INSTALL_DOCDIR})
# The example an administrator copies into place: the WBEM service's settings. (The alert rules
# are installed once, beside the schema, where Prometheus's rule_files: can name them.)
install(FILES ${PROJECT_SOURCE_DIR}/contrib/systemd/inventory-host-wbem.default
  DESTINATION ${LSI_INSTALL_DOCDIR}/examples)

# Systemd units shipped in contrib/systemd/, whichever there are.
file(GLOB LSI_SYSTEMD_UNITS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/contrib/systemd/*.service ${PROJECT_SOURCE_DIR}/contrib/systemd/*.timer)
if(LSI_SYSTEMD_UNITS)
  install(FILES ${LSI_SYSTEMD_UNITS} DESTINATION ${LSI_INSTALL_UNITDIR})
endif()
# The account of the WBEM service's network side, made by the maintainer scripts.
install(FILES ${PROJECT_SOURCE_DIR}/contrib/systemd/sysusers.conf
  DESTINATION ${LSI_INSTALL_SYSUSERSDIR} RENAME ${LSI_PACKAGE_NAME}.conf)
