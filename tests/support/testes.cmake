velto_teste(support/config_test quick)
velto_teste(support/credenciais_test quick
  SO_LINUX "the Linux machine key file's cases (tests/platform/windows/ has the DPAPI ones)")
velto_teste(support/falha_fatal_test quick
  SO_LINUX "a death test that reads the child's stderr; the Windows side writes the event log, which Wine does not keep")
velto_teste(support/log_test quick)
