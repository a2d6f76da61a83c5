/*
 * Runs a cpp-httplib server on its own thread and answers each request from what the test has
 * scripted. Both constructors create the server object and then share one start-up routine, which
 * installs a single catch-all handler, binds a port and starts the listening thread. That handler
 * turns the library's request into a recorded copy, asks Atender for the scripted answer, applies
 * its delay and copies it into the library's response. The script, the recorded requests and the
 * stop flag are shared by the test's thread and the server's threads under one mutex.
 */
#include "ServidorHttpTeste.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "base/Texto.h"

namespace {

// Both uses answer 500 with the reason in the body, so a gap in the script or a failing handler
// reaches the client as an ordinary HTTP answer.
TRespostaRoteiro Falha(std::string ACorpo) {
    TRespostaRoteiro resposta;
    resposta.Status = 500;
    resposta.Corpo = std::move(ACorpo);
    return resposta;
}

}  // namespace

std::string TRequisicaoGravada::Cabecalho(std::string_view ANome) const {
    for (const auto& [nome, valor] : Cabecalhos)
        if (IgualSemCaixa(nome, ANome)) return valor;
    return std::string();
}

// Tells an absent header from one sent with an empty value; Cabecalho returns an empty string for
// both.
bool TRequisicaoGravada::TemCabecalho(std::string_view ANome) const {
    for (const auto& cabecalho : Cabecalhos)
        if (IgualSemCaixa(cabecalho.first, ANome)) return true;
    return false;
}

TServidorHttpTeste::TServidorHttpTeste() : FServidor(std::make_unique<httplib::Server>()) { Iniciar(); }

TServidorHttpTeste::TServidorHttpTeste(const TCertificadoServidor& ACertificado) : FTls(true) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    auto servidor = std::make_unique<httplib::SSLServer>(ACertificado.Certificado.c_str(), ACertificado.Chave.c_str());
    // The library's constructor does not throw on an unusable certificate or key, so validity has
    // to be asked for before the server is used.
    if (!servidor->is_valid()) throw std::runtime_error("servidor HTTPS de teste: certificado ou chave invalidos");
    FServidor = std::move(servidor);
    Iniciar();
#else
    (void)ACertificado;
    throw std::runtime_error("servidor HTTPS de teste: cpp-httplib sem TLS neste build");
#endif
}

void TServidorHttpTeste::Iniciar() {
    FServidor->set_tcp_nodelay(true);
    // The library gives up a write after 5 s. A client on a loaded machine (Wine beside a build)
    // may not read that often: a large answer was then cut mid-body, and the client rightly
    // failed on the short body. A test's client reads or closes; it never leaves a write hanging.
    FServidor->set_write_timeout(120, 0);
#ifdef _WIN32
    // WinHTTP keeps its connections after the client is closed, and the server's stop waits the
    // whole keep-alive time for them (5 s by default) at the end of every test.
    FServidor->set_keep_alive_timeout(1);
#endif
    auto manipulador = [this](const httplib::Request& req, httplib::Response& res) {
        TRequisicaoGravada gravada;
        gravada.Metodo = req.method;
        gravada.Caminho = req.path;
        gravada.Alvo = req.target;
        // For the target "/itens?page=2" this keeps "page=2"; without a "?" the field stays empty.
        if (size_t q = req.target.find('?'); q != std::string::npos) gravada.Consulta = req.target.substr(q + 1);
        for (const auto& [nome, valor] : req.headers) {
            // cpp-httplib adds these itself; they were not sent by the client.
            if (nome == "REMOTE_ADDR" || nome == "REMOTE_PORT" || nome == "LOCAL_ADDR" || nome == "LOCAL_PORT")
                continue;
            gravada.Cabecalhos.emplace_back(nome, valor);
        }
        gravada.Corpo = req.body;
        TRespostaRoteiro resposta = Atender(gravada);
        if (resposta.AtrasoMS > 0) {
            std::unique_lock<std::mutex> trava(FMutex);
            // The wait releases the mutex while it sleeps, so a delayed answer does not hold up
            // other requests. The predicate also ends it at once when the stop flag was set before
            // the wait began.
            FParando.wait_for(trava, std::chrono::milliseconds(resposta.AtrasoMS), [this] { return FParado; });
        }
        res.status = resposta.Status;
        for (const auto& [nome, valor] : resposta.Cabecalhos) res.set_header(nome, valor);
        // Only a 204 with an empty body goes out without content; any other status gets its
        // content type even when the body is empty.
        if (!resposta.Corpo.empty() || resposta.Status != 204) res.set_content(resposta.Corpo, resposta.ContentType);
    };
    const char* qualquer = R"(.*)";
    FServidor->Get(qualquer, manipulador);
    FServidor->Post(qualquer, manipulador);
    FServidor->Put(qualquer, manipulador);
    FServidor->Patch(qualquer, manipulador);
    FServidor->Delete(qualquer, manipulador);
    FServidor->Options(qualquer, manipulador);

    // Binding happens before the thread starts, so the port is already known when the constructor
    // returns and is not written again.
    FPorta = FServidor->bind_to_any_port("127.0.0.1");
    if (FPorta <= 0) throw std::runtime_error("servidor HTTP de teste: bind falhou");
    // The loop below holds the constructor until the server is running, so a test may connect
    // straight away and the destructor's stop acts on a running server.
    FThread = std::thread([this] { FServidor->listen_after_bind(); });
    while (!FServidor->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: the flag is set under the mutex so that a handler about to wait cannot miss
// the notification, the delays are then woken, and only then is the server stopped and its thread
// joined. Joining first would sit out each pending delay.
TServidorHttpTeste::~TServidorHttpTeste() {
    {
        std::lock_guard<std::mutex> trava(FMutex);
        FParado = true;
    }
    FParando.notify_all();
    FServidor->stop();
    if (FThread.joinable()) FThread.join();
}

std::string TServidorHttpTeste::Url() const {
    return (FTls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(FPorta);
}

void TServidorHttpTeste::Enfileirar(TRespostaRoteiro AResposta) {
    std::lock_guard<std::mutex> trava(FMutex);
    FFila.push_back(std::move(AResposta));
}

void TServidorHttpTeste::Rota(const std::string& ACaminho, TManipuladorRoteiro AManipulador) {
    std::lock_guard<std::mutex> trava(FMutex);
    FRotas[ACaminho] = std::move(AManipulador);
}

// Records the request before choosing an answer, so one that ends in a 500 is recorded too. A path
// with a handler does not use up a queued response; the queue serves the remaining paths in
// arrival order, whatever their path.
TRespostaRoteiro TServidorHttpTeste::Atender(const TRequisicaoGravada& ARequisicao) {
    TManipuladorRoteiro manipulador;
    {
        std::lock_guard<std::mutex> trava(FMutex);
        FRequisicoes.push_back(ARequisicao);
        if (auto it = FRotas.find(ARequisicao.Caminho); it != FRotas.end()) {
            // Copied, so the handler stays usable after the lock is released even if the test
            // replaces it meanwhile.
            manipulador = it->second;
        } else if (!FFila.empty()) {
            TRespostaRoteiro resposta = std::move(FFila.front());
            FFila.pop_front();
            return resposta;
        } else {
            return Falha(R"({"erro":"sem resposta roteirizada"})");
        }
    }
    // Outside the lock: a handler may call back into the server (Quantidade, Enfileirar).
    try {
        return manipulador(ARequisicao);
    } catch (const std::exception& e) {
        return Falha(std::string("manipulador falhou: ") + e.what());
    }
}

std::vector<TRequisicaoGravada> TServidorHttpTeste::Requisicoes() const {
    std::lock_guard<std::mutex> trava(FMutex);
    // Returns a copy made under the lock, so the test can walk it while further requests arrive.
    return FRequisicoes;
}

size_t TServidorHttpTeste::Quantidade() const {
    std::lock_guard<std::mutex> trava(FMutex);
    return FRequisicoes.size();
}

TRequisicaoGravada TServidorHttpTeste::Ultima() const {
    std::lock_guard<std::mutex> trava(FMutex);
    if (FRequisicoes.empty()) throw std::out_of_range("nenhuma requisicao recebida");
    return FRequisicoes.back();
}

void TServidorHttpTeste::LimparRequisicoes() {
    std::lock_guard<std::mutex> trava(FMutex);
    FRequisicoes.clear();
}
