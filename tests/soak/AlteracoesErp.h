// The ERP side of the soak: a thread that keeps changing the product catalogue the way a store's
// ERP does (prices, stock, names, the item's own flag, group moves, a group's flag, deletes, new
// products), one statement per change on its own connection, at random moments from a fixed seed.
// A change whose statement fails (the server was restarted under it) is simply not made: the soak
// reads the final state from the database, never from what the thread meant to do.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalog_db/firebird/FbConexao.h"

class TAlteracoesErp {
public:
    // ACodigos: the products that exist at the start; AGrupos: the group codes products may move
    // to (a group whose flag hides its products among them).
    TAlteracoesErp(std::unique_ptr<TFbConexao> AConexao, std::vector<std::string> ACodigos, std::vector<int> AGrupos,
                   uint32_t ASemente);
    ~TAlteracoesErp();
    TAlteracoesErp(const TAlteracoesErp&) = delete;
    TAlteracoesErp& operator=(const TAlteracoesErp&) = delete;

    void Iniciar();
    void Parar();  // waits for the change in hand

    // Changes committed and refused so far, by kind.
    std::map<std::string, int64_t> Feitas() const;
    int64_t Recusadas() const { return FRecusadas; }
    // Every code that ever existed (deleted ones included).
    std::vector<std::string> TodosOsCodigos() const;

private:
    void Rodar();
    void UmaAlteracao();
    std::string CodigoAoAcaso();
    std::string NovoCodigo();

    std::unique_ptr<TFbConexao> FConexao;
    std::vector<std::string> FCodigos;  // existing products
    std::vector<std::string> FTodos;
    std::vector<int> FGrupos;
    std::mt19937 FAcaso;
    int64_t FProximoCodigo = 900000;
    std::atomic<bool> FParar{false};
    std::atomic<int64_t> FRecusadas{0};
    mutable std::mutex FTrava;
    std::map<std::string, int64_t> FFeitas;
    std::thread FThread;
};
