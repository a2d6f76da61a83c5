# The Windows side: built and run only in the Windows build, under Wine.
velto_teste(platform/windows/plataforma_windows_test windows PROGRAMAS trava_ajudante)
velto_teste(platform/windows/servico_windows_test windows INSTANCIA PROGRAMAS srvveltoifood)
velto_teste(platform/windows/uso_windows_test windows PROGRAMAS srvveltoifood)
