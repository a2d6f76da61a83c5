# The real srvveltoifood from a temporary folder, against the database and the simulator. Each
# test's program takes its instance lock in that folder, so these run side by side.
foreach(nome demo_dados operador servico_catalogo servico_dois_servicos servico_extremos servico_falhas
             servico_ini servico_journal servico_parada servico_segredos)
  velto_teste(e2e/${nome}_test e2e BANCO PROGRAMAS srvveltoifood ifood_simulator)
endforeach()
# Runs cpack on this build, and the client tool from the package.
velto_teste(e2e/pacote_test e2e BANCO INSTANCIA PROGRAMAS srvveltoifood ifood_simulator veltoifood
  DEFINICOES VELTO_CPACK="${CMAKE_CPACK_COMMAND}")
