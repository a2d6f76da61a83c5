/*
 * Runs a background loop that sleeps, draws one random change, executes it as a single SQL
 * statement and records the outcome. Iniciar starts the loop and Parar ends it and joins the
 * thread. While it runs, the connection, the random generator, the code counter and FCodigos are
 * used by that thread alone and need no lock. FTrava guards what other threads may read meanwhile:
 * the tally by kind and FTodos.
 */
#include "soak/AlteracoesErp.h"

#include <chrono>
#include <exception>

#include "base/Currency.h"
#include "catalog_db/firebird/FbConsulta.h"
#include "catalog_db/firebird/FbUnidadeTrabalho.h"
#include "common/WorkerTeste.h"  // ComDigitoGtin

// FTodos is copied from the member FCodigos, because ACodigos is already moved from; this relies
// on FCodigos being declared before FTodos. Both lists must start non-empty, since the random
// picks use size() - 1 as their upper bound.
TAlteracoesErp::TAlteracoesErp(std::unique_ptr<TFbConexao> AConexao, std::vector<std::string> ACodigos,
                               std::vector<int> AGrupos, uint32_t ASemente)
    : FConexao(std::move(AConexao)),
      FCodigos(std::move(ACodigos)),
      FTodos(FCodigos),
      FGrupos(std::move(AGrupos)),
      FAcaso(ASemente) {}

// Destroying a std::thread that is still joinable ends the process, so the join has to happen
// here.
TAlteracoesErp::~TAlteracoesErp() { Parar(); }

// Clearing FParar allows a new start after Parar. Calling this twice without Parar between would
// assign over a joinable thread, which terminates the process.
void TAlteracoesErp::Iniciar() {
    FParar = false;
    FThread = std::thread([this] { Rodar(); });
}

// The flag is not looked at during the pause, so the loop may still sleep up to 500 ms and make
// one more change before the join returns. A repeated call, or one without Iniciar, finds nothing
// to join.
void TAlteracoesErp::Parar() {
    FParar = true;
    if (FThread.joinable()) FThread.join();
}

std::map<std::string, int64_t> TAlteracoesErp::Feitas() const {
    std::lock_guard<std::mutex> trava(FTrava);
    return FFeitas;
}

std::vector<std::string> TAlteracoesErp::TodosOsCodigos() const {
    std::lock_guard<std::mutex> trava(FTrava);
    return FTodos;
}

void TAlteracoesErp::Rodar() {
    std::uniform_int_distribution<int> pausa(100, 500);
    while (!FParar) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pausa(FAcaso)));
        UmaAlteracao();
    }
}

std::string TAlteracoesErp::CodigoAoAcaso() {
    return FCodigos[std::uniform_int_distribution<size_t>(0, FCodigos.size() - 1)(FAcaso)];
}

// The counter rises before use, so the first twelve digits passed on are 789190000100.
std::string TAlteracoesErp::NovoCodigo() { return ComDigitoGtin("7891" + std::to_string(++FProximoCodigo) + "00"); }

void TAlteracoesErp::UmaAlteracao() {
    // Weights per thousand: mostly prices and stock, as in a store; now and then the rare
    // changes that touch many rows or remove a product.
    const int sorteio = std::uniform_int_distribution<int>(0, 999)(FAcaso);
    std::uniform_int_distribution<int> centavos(100, 25000);
    std::uniform_int_distribution<int> estoque(-20, 400);
    // Drawn even for kinds that ignore it; adding or removing a draw shifts every later change for
    // the same seed.
    const std::string codigo = CodigoAoAcaso();
    std::string tipo;
    TFbUnidadeTrabalho unidade(*FConexao, TFbUnidadeTrabalho::TModo::CadaComando);
    TFbConsulta& q = unidade.Consulta();
    // Builds the decimal text from cents; adding 100 and dropping the first digit keeps the
    // leading zero, so 1205 gives "12" and "05", hence 12.05.
    auto dinheiro = [&](int ACentavos) {
        return *Currency::Converter(std::to_string(ACentavos / 100) + "." +
                                    std::to_string(100 + ACentavos % 100).substr(1));
    };
    if (sorteio < 300) {
        tipo = "preco";
        // One price in twenty is zero: the product leaves the shop window.
        const int c = std::uniform_int_distribution<int>(0, 19)(FAcaso) == 0 ? 0 : centavos(FAcaso);
        q.DefinirSQL("UPDATE PRODUTOS SET PRECOVENDA=:P WHERE CODIGO=:C");
        q.ParamMoeda("P", dinheiro(c));
    } else if (sorteio < 360) {
        tipo = "preco_web";
        const int c = std::uniform_int_distribution<int>(0, 2)(FAcaso) == 0 ? 0 : centavos(FAcaso);
        q.DefinirSQL("UPDATE PRODUTOS SET PRECOWEB=:P WHERE CODIGO=:C");
        q.ParamMoeda("P", dinheiro(c));
    } else if (sorteio < 640) {
        tipo = "estoque";
        q.DefinirSQL("UPDATE PRODUTOS SET ESTOQUEATUAL=:E WHERE CODIGO=:C");
        // Whole or half units: a draw of 12 gives 12.00 or 12.50.
        q.ParamMoeda("E", dinheiro(estoque(FAcaso) * 100 + std::uniform_int_distribution<int>(0, 1)(FAcaso) * 50));
    } else if (sorteio < 760) {
        tipo = "nome";
        const int n = std::uniform_int_distribution<int>(1, 9999)(FAcaso);
        q.DefinirSQL("UPDATE PRODUTOS SET PRODUTO=:N WHERE CODIGO=:C");
        q.ParamTexto("N", (n % 3 == 0 ? "Sab\xC3\xA3o de coco " : "Produto ") + std::to_string(n));
    } else if (sorteio < 860) {
        tipo = "preco_estoque_nome";
        q.DefinirSQL("UPDATE PRODUTOS SET PRECOVENDA=:P, ESTOQUEATUAL=:E, APRESENTACAO=:A WHERE CODIGO=:C");
        q.ParamMoeda("P", dinheiro(centavos(FAcaso)));
        q.ParamMoeda("E", dinheiro(estoque(FAcaso) * 100));
        q.ParamTexto("A", "cx " + std::to_string(std::uniform_int_distribution<int>(1, 60)(FAcaso)));
    } else if (sorteio < 910) {
        tipo = "bloqueio_item";
        // NULL counts as 'N', so the first toggle of an unset flag gives 'S'.
        q.DefinirSQL(
            "UPDATE PRODUTOS SET IFOOD_NAOENVIARITEM=IIF(COALESCE(IFOOD_NAOENVIARITEM,'N')='S','N','S') "
            "WHERE CODIGO=:C");
    } else if (sorteio < 960) {
        tipo = "grupo";
        const int g = FGrupos[std::uniform_int_distribution<size_t>(0, FGrupos.size() - 1)(FAcaso)];
        q.DefinirSQL("UPDATE PRODUTOS SET SUBSECAO=:G WHERE CODIGO=:C");
        q.ParamInteiro("G", g);
    } else if (sorteio < 965) {
        tipo = "bloqueio_grupo";
        const int g = FGrupos[std::uniform_int_distribution<size_t>(0, FGrupos.size() - 1)(FAcaso)];
        q.DefinirSQL("UPDATE SUBSECAO SET NAOENVIAIFOOD=IIF(COALESCE(NAOENVIAIFOOD,'N')='S','N','S') WHERE CODIGO=:G");
        q.ParamInteiro("G", g);
    } else if (sorteio < 980) {
        tipo = "exclusao";
        q.DefinirSQL("DELETE FROM PRODUTOS WHERE CODIGO=:C");
    } else {
        tipo = "inclusao";
        q.DefinirSQL(
            "INSERT INTO PRODUTOS (CODIGO, SUBSECAO, PRODUTO, APRESENTACAO, ESTOQUEATUAL, PRECOVENDA) "
            "VALUES (:C, :G, :N, 'un', :E, :P)");
        q.ParamInteiro("G", FGrupos[std::uniform_int_distribution<size_t>(0, FGrupos.size() - 1)(FAcaso)]);
        q.ParamTexto("N", "Novo produto");
        q.ParamMoeda("E", dinheiro(estoque(FAcaso) * 100));
        q.ParamMoeda("P", dinheiro(centavos(FAcaso)));
    }
    const std::string novo = tipo == "inclusao" ? NovoCodigo() : "";
    // The group flag's statement has no :C to bind.
    if (tipo != "bloqueio_grupo") q.ParamTexto("C", novo.empty() ? codigo : novo);
    try {
        q.Executar();
    } catch (const std::exception&) {
        // The server went away under the statement: the change may or may not have been made,
        // which the final check reads from the database. A new code is never used twice.
        ++FRecusadas;
        if (!novo.empty()) {
            std::lock_guard<std::mutex> trava(FTrava);
            FTodos.push_back(novo);
        }
        return;
    }
    // Locked only after the statement has run, so readers never wait for the database.
    std::lock_guard<std::mutex> trava(FTrava);
    ++FFeitas[tipo];
    if (tipo == "exclusao") {
        // A deleted product is not changed again (its code could come back as a new product, which
        // the queue tells apart only by time); the list keeps at least one product.
        if (FCodigos.size() > 1) std::erase(FCodigos, codigo);
    } else if (!novo.empty()) {
        FCodigos.push_back(novo);
        FTodos.push_back(novo);
    }
}
