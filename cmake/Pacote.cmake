# The Debian package: `cpack -G DEB` in the build folder makes srvveltoifood_<version>_<arch>.deb.
# The service, the client tool veltoifood and the example ini files go to /opt/srvveltoifood (the executable reads its ini
# files from its own folder), the catalogue installation script to /usr/share/srvveltoifood. The
# maintainer scripts in dist/debian register the systemd unit on install (enabled, not started),
# with the service's account and the owners and modes of its files, and stop and remove it on
# removal.
# cpack installs what is built already; it must not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(VELTO_PASTA_PROGRAMA opt/srvveltoifood)
# veltoifood beside it reads the same ini files (its own folder) and IFOOD_CONFIG row.
install(TARGETS srvveltoifood veltoifood RUNTIME DESTINATION ${VELTO_PASTA_PROGRAMA})
install(FILES ${PROJECT_SOURCE_DIR}/dist/corvana.ini.example ${PROJECT_SOURCE_DIR}/dist/srvveltoifood.ini.example
        DESTINATION ${VELTO_PASTA_PROGRAMA})
install(FILES ${PROJECT_SOURCE_DIR}/sql/catalogo.sql DESTINATION usr/share/srvveltoifood)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME srvveltoifood)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps a store's ERP catalogue in step with its iFood catalogue")
set(CPACK_PACKAGE_DESCRIPTION
    "A systemd service that sends the product catalogue held in the store ERP's Firebird database to iFood "
    "through the iFood Merchant API, with operator commands to authorise the store and watch the queue.")
set(CPACK_PACKAGE_CONTACT "VeltoSystem <suporte@veltosystem.com.br>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# libcurl, libsodium and the C++ runtime come from the linked libraries; the Firebird client is
# loaded at run time, so it is named here; postinst's -INSTALL makes the service's account with
# useradd (passwd).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, passwd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/postinst
                                       ${PROJECT_SOURCE_DIR}/dist/debian/prerm ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
