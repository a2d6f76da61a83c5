# The worker and the service core against the database and the loopback server.
velto_teste(service/ciclo_test db)
velto_teste(service/lote_em_envio_test db)
velto_teste(service/lote_test db)
velto_teste(service/manutencao_diaria_test db)
velto_teste(service/payload_test db)
velto_teste(service/servico_test db)
velto_teste(service/token_test db)
velto_teste(service/uso_programa_test quick)
velto_teste(service/pasta_instalacao_test quick SO_LINUX "modes of a temporary folder (the Windows access lists: tests/platform/windows/)")
# Forks the built program; quick enough to keep under the sanitizers.
velto_teste(service/processo_test e2e BANCO INSTANCIA COM_SANITIZADOR PROGRAMAS srvveltoifood)
velto_teste(service/proxy_test db)
