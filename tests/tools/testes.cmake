# The programs under tools/, run as child processes.
velto_teste(tools/simulador_test e2e PROGRAMAS ifood_simulator)
velto_teste(tools/veltoifood_test e2e BANCO PROGRAMAS ifood_simulator veltoifood)
