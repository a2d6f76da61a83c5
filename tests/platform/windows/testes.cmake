# The Windows side: built and run only in the Windows build, under Wine.
velto_teste(platform/windows/plataforma_windows_test windows PROGRAMAS trava_ajudante)
velto_teste(platform/windows/servico_windows_test windows INSTANCIA PROGRAMAS srvveltoifood servico_ajudante)
velto_teste(platform/windows/uso_windows_test windows PROGRAMAS srvveltoifood)
# Installs, upgrades and removes the MSI of this build with Wine's msiexec; it registers the one
# service name, hence the lock shared with the service test.
if(WIN32)
  # The packages of this build, as paths under the build folder (the test finds that folder from
  # its own, in Wine's naming).
  file(RELATIVE_PATH pacote ${PROJECT_BINARY_DIR} ${VELTO_INSTALADOR})
  file(RELATIVE_PATH pacote_seguinte ${PROJECT_BINARY_DIR} ${VELTO_INSTALADOR_SEGUINTE})
endif()
velto_teste(platform/windows/instalador_windows_test windows INSTANCIA PROGRAMAS instalador
  DEFINICOES VELTO_INSTALADOR="${pacote}" VELTO_INSTALADOR_SEGUINTE="${pacote_seguinte}"
             VELTO_VERSAO="${PROJECT_VERSION}" VELTO_VERSAO_SEGUINTE="${VELTO_VERSAO_SEGUINTE}")
# The loader's search and the Firebird client's folder, with a DLL of the tests' own.
velto_teste(platform/windows/busca_bibliotecas_windows_test windows PROGRAMAS biblioteca_teste)
velto_teste(platform/windows/protecao_pasta_windows_test windows)
