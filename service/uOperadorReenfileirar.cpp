// -REENFILEIRAR [SKU ...]: once the store has fixed a product (a wrong barcode, a missing price),
// its given-up rows go back to the queue as new waiting rows; all given-up rows when no product
// is named.
#include <ostream>

#include "base/Erros.h"
#include "service/uOperadorComum.h"
#include "support/uCatalogoLog.h"

int ExecutarReenfileirar(const TComandoOperador& AComando, std::ostream& ASaida, std::ostream& AErro,
                         const std::string& APasta) {
    try {
        TConexaoOperador conexao(APasta);
        const int quantidade = conexao.Banco().ReenfileirarDesistidos(AComando.Skus);
        const std::string alvo = AComando.Skus.empty()
                                     ? "todos os produtos"
                                     : std::to_string(AComando.Skus.size()) + " produto(s) informado(s)";
        GravarLog("Reenfileiramento pelo operador (" + alvo + "): " + std::to_string(quantidade) +
                  " item(ns) de volta a fila.");
        ASaida << quantidade << " item(ns) reenfileirado(s)." << std::endl;
        return 0;
    } catch (const std::exception& e) {
        AErro << "Nao foi possivel reenfileirar: " << NumaLinha(DescreverErro(e)) << std::endl;
        return 1;
    }
}
