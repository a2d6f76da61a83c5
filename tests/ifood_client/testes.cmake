# The iFood client against the in-process loopback server.
velto_teste(ifood_client/acoes_pedido_test quick)
velto_teste(ifood_client/catalogo_test quick)
velto_teste(ifood_client/disputas_test quick)
velto_teste(ifood_client/documentos_aleatorios_test quick)
# The C runtime of Windows converts to local time only from 1970 on: the far-year cases of the
# ISO 8601 reading fail there (the converter would need the system's own time-zone calls).
velto_teste(ifood_client/eventos_test quick FILTRO_WINE "-Eventos.LeituraIso8601")
velto_teste(ifood_client/http_test quick)
velto_teste(ifood_client/ingestao_test quick)
velto_teste(ifood_client/itens_pedido_test quick)
velto_teste(ifood_client/merchant_test quick)
velto_teste(ifood_client/nucleo_test quick)
velto_teste(ifood_client/oauth_test quick SO_LINUX "the browser opener is faked through PATH with a shell script")
velto_teste(ifood_client/pedidos_test quick SO_LINUX "a locale compiled with localedef")
velto_teste(ifood_client/resposta_grande_test quick)
velto_teste(ifood_client/tls_test quick
  SO_LINUX "its loopback server needs cpp-httplib built with OpenSSL; WinHTTP takes the system's store only")
