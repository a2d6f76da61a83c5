// iFood's own answers kept beside the client tests: documented examples and answers recorded from
// iFood's sandbox (respostas_ifood/, with their sources in respostas_ifood/PROVENIENCIA.md).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/LerArquivo.h"

// The file's whole text. Under Wine the source folder is reached through drive Z:, which maps
// to "/". An unreadable file fails the test that asked for it.
inline std::string RespostaIfood(const std::string& ANome) {
    const std::string caminho = std::string(VELTO_SOURCE_DIR) + "/tests/ifood_client/respostas_ifood/" + ANome;
    std::string texto = LerArquivo(caminho);
    if (texto.empty()) texto = LerArquivo("Z:" + caminho);
    EXPECT_FALSE(texto.empty()) << "resposta gravada ilegivel: " << caminho;
    return texto;
}
