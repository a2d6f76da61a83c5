# Values, text, JSON and file names: pure code.
velto_teste(base/caminho_test quick)
velto_teste(base/inteiro_decimal_test quick)
velto_teste(base/json_aleatorio_test quick)
velto_teste(base/json_test quick)
velto_teste(base/valores_test quick)
