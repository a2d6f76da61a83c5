# The operating system's side, Linux; tests/platform/windows/ holds the Windows one.
velto_teste(platform/http_redirecionamento_test quick)
velto_teste(platform/http_tls_test quick
  SO_LINUX "its loopback server needs cpp-httplib built with OpenSSL; WinHTTP takes the system's store only")
velto_teste(platform/plataforma_test quick
  SO_LINUX "the lock file, systemd and dlopen checks (tests/platform/windows/ has the Windows ones)")
velto_teste(platform/terminal_test quick SO_LINUX "it drives a pseudo-terminal")
velto_teste(platform/unidade_systemd_test quick SO_LINUX "the systemd unit and systemd's own tools")
velto_teste(platform/preparacao_servico_test quick SO_LINUX "owners and modes of the Linux installation (Windows: the installer's access lists)")
velto_teste(platform/protecao_pasta_test quick SO_LINUX "modes and owners (tests/platform/windows/ has the access lists)")
velto_teste(platform/endereco_proxy_test quick)
velto_teste(platform/http_proxy_test quick)
velto_teste(platform/http_proxy_ambiente_test quick
  SO_LINUX "libcurl's proxy environment variables; WinHTTP reads the system's proxy settings instead")
