# The Windows installer: a 64-bit MSI made by wixl (Debian's msitools) from this build, with the
# stripped program, the example ini files, the catalogue script and the README's Windows section.
# The package is dist/windows/srvveltoifood.wxs; the installer tests also get a copy one patch
# version higher, to upgrade over the first.
find_program(VELTO_WIXL wixl)
if(NOT VELTO_WIXL)
  message(FATAL_ERROR "wixl not found: the Windows installer needs Debian's msitools and wixl "
                      "(scripts/install-deps-windows.sh installs them)")
endif()

set(origem ${CMAKE_BINARY_DIR}/instalador/arquivos)
set(VELTO_INSTALADOR ${CMAKE_BINARY_DIR}/instalador/srvveltoifood-${PROJECT_VERSION}-x64.msi)
math(EXPR patch_seguinte "${PROJECT_VERSION_PATCH} + 1")
set(VELTO_VERSAO_SEGUINTE ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${patch_seguinte})
set(VELTO_INSTALADOR_SEGUINTE ${CMAKE_BINARY_DIR}/instalador/teste/srvveltoifood-${VELTO_VERSAO_SEGUINTE}-x64.msi)
set(descritor ${PROJECT_SOURCE_DIR}/dist/windows/srvveltoifood.wxs)

add_custom_command(
  OUTPUT ${origem}/srvveltoifood.exe ${origem}/README-Windows.txt ${origem}/corvana.ini.example
         ${origem}/srvveltoifood.ini.example ${origem}/catalogo.sql
  COMMAND ${CMAKE_COMMAND} -E make_directory ${origem}
  # The debug information stays in the build's copy; the store gets the program alone.
  COMMAND ${CMAKE_STRIP} -o ${origem}/srvveltoifood.exe $<TARGET_FILE:srvveltoifood>
  COMMAND ${CMAKE_COMMAND} -DENTRADA=${PROJECT_SOURCE_DIR}/README.md -DSAIDA=${origem}/README-Windows.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/SecaoWindows.cmake
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/dist/corvana.ini.example
          ${PROJECT_SOURCE_DIR}/dist/srvveltoifood.ini.example ${PROJECT_SOURCE_DIR}/sql/catalogo.sql ${origem}
  DEPENDS srvveltoifood ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/SecaoWindows.cmake
          ${PROJECT_SOURCE_DIR}/dist/corvana.ini.example ${PROJECT_SOURCE_DIR}/dist/srvveltoifood.ini.example
          ${PROJECT_SOURCE_DIR}/sql/catalogo.sql
  VERBATIM)
foreach(saida IN ITEMS "${VELTO_INSTALADOR};${PROJECT_VERSION}" "${VELTO_INSTALADOR_SEGUINTE};${VELTO_VERSAO_SEGUINTE}")
  list(GET saida 0 pacote)
  list(GET saida 1 versao)
  get_filename_component(pasta ${pacote} DIRECTORY)
  add_custom_command(
    OUTPUT ${pacote}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pasta}
    # wixl takes the files' paths relative to where it runs, never absolute.
    COMMAND ${VELTO_WIXL} -a x64 -D Versao=${versao} -D Origem=. -o ${pacote} ${descritor}
    WORKING_DIRECTORY ${origem}
    DEPENDS ${descritor} ${origem}/srvveltoifood.exe ${origem}/README-Windows.txt ${origem}/corvana.ini.example
            ${origem}/srvveltoifood.ini.example ${origem}/catalogo.sql
    VERBATIM)
endforeach()
add_custom_target(instalador ALL DEPENDS ${VELTO_INSTALADOR} ${VELTO_INSTALADOR_SEGUINTE})
