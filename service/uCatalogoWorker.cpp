#include "service/uCatalogoWorker.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "base/Erros.h"
#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/firebird/FbConexao.h"
#include "platform/EnderecoProxy.h"
#include "platform/HttpCliente.h"
#include "support/uCatalogoLog.h"
#include "support/uFalhaInicio.h"

TCatalogoWorker::TCatalogoWorker(TAmbienteWorker AAmbiente) : FAmbiente(std::move(AAmbiente)) {}

TCatalogoWorker::~TCatalogoWorker() {
    // The stop event must outlive the thread that waits on it, so the thread is ended first.
    Terminate();
    SolicitarParada();
    WaitFor();
}

void TCatalogoWorker::Start() {
    if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TCatalogoWorker::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

TDateTime TCatalogoWorker::Agora() const { return FAmbiente.Relogio ? FAmbiente.Relogio() : ::Agora(); }

void TCatalogoWorker::Execute() {
    try {
        if (IniciarComRetentativas()) {
            // Read once: the settings never change while the worker lives.
            const std::chrono::milliseconds espera(static_cast<int64_t>(FConfig.IntervaloSegundos) * 1000);
            while (!Terminated()) {
                try {
                    ExecutarCiclo();
                } catch (const std::exception& e) {
                    GravarLog("Erro no ciclo: " + DescreverErro(e));
                    if (FBanco) {
                        try {
                            FBanco->RegistrarExecucao(false, e.what());
                        } catch (...) {
                            // The failure is in the log already; the next cycle tries again.
                        }
                    }
                }
                // Between cycles, never inside one: no batch is in hand. A pass interrupted by a
                // stop is finished by the next start.
                if (!Terminated()) FManutencao->ExecutarSeDevida();
                if (FParada.Aguardar(espera)) break;
            }
        }
    } catch (const std::exception& e) {
        GravarLog("Worker encerrado por erro: " + DescreverErro(e));
    } catch (...) {
        GravarLog("Worker encerrado por erro: Exception: erro desconhecido.");
    }
    Finalizar();
}

bool TCatalogoWorker::IniciarComRetentativas() {
    std::chrono::milliseconds espera = FAmbiente.EsperaInicio;
    std::string ultimaFalha;
    while (!Terminated()) {
        std::string falha;
        FOutraInstancia = false;
        try {
            Inicializar();
            LimparFalhaInicio();
            return true;
        } catch (const std::exception& e) {
            falha = DescreverErro(e);
        } catch (...) {
            falha = "Exception: erro desconhecido.";
        }
        // Whatever start-up got (lock, connection) goes before the wait: another instance, or
        // the ERP's upgrade, may need it meanwhile.
        Finalizar();
        // The service keeps running and says so: once per distinct failure, not every retry.
        const int64_t segundos = std::chrono::duration_cast<std::chrono::seconds>(espera).count();
        if (falha != ultimaFalha) {
            GravarLog("Worker encerrado por erro: " + falha);
            GravarLog(
                "Inicio do worker tentado de novo em " + std::to_string(segundos) +
                " s, com os arquivos ini lidos outra vez; depois a cada ate " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(FAmbiente.EsperaInicioMaxima).count()) +
                " s enquanto falhar.");
            ultimaFalha = falha;
        }
        // A second instance is no failure of the service that runs: -STATUS must not show it.
        if (!FOutraInstancia) GravarFalhaInicio(Agora(), falha);
        if (FParada.Aguardar(espera)) return false;
        espera = std::min(espera * 2, FAmbiente.EsperaInicioMaxima);
    }
    return false;
}

void TCatalogoWorker::Inicializar() {
    FConfig = TCatalogoConfig::Carregar(FAmbiente.Pasta);
    FMutex = TTravaInstancia::Adquirir(FAmbiente.NomeTrava);
    FOutraInstancia = !FMutex;
    if (!FMutex) throw Exception("Já existe uma instância do worker de catálogo neste servidor.");
    ConectarBanco();
    FIfood = std::make_unique<TVeltoIfood>();
    FIfood->SetAutoOpenBrowser(false);
    FIfood->SetTimeoutMS(TimeoutIfoodMS);
    FIfood->SetBaseURL(FConfig.ApiBaseURL);
    FIfood->SetCertificadosCA(FConfig.CertificadosCA);
    FIfood->SetProxy(FConfig.Proxy);
    // The host alone: the setting may carry the proxy's password.
    if (const auto proxy = LerEnderecoProxy(FConfig.Proxy))
        GravarLog("Requisicoes ao iFood pelo proxy " + proxy->HostPorta() + ".");
    if (FConfig.HttpLocalSemTls)
        GravarLog("[SERVICO] HttpLocalSemTls=1: credenciais sem TLS para " + FConfig.ApiBaseURL +
                  " (so testes e simulador).");
    if (!FConfig.CertificadosCA.empty() && !THttpCliente::AceitaCertificadosCA())
        GravarLog("[SERVICO] CertificadosCA ignorado: aqui valem so os certificados do repositorio do sistema.");
    FBanco = std::make_unique<TCatalogoBanco>(FConn.get(), FConfig);
    FSessao = std::make_unique<TSessaoEnvio>(
        *FBanco, *FIfood, [this] { return Agora(); }, [this] { return Terminated(); });
    FManutencao = std::make_unique<TManutencaoDiaria>(
        *FBanco, FConfig, [this] { return Agora(); }, [this] { return Terminated(); });
    FBanco->GarantirEstrutura();
    // Rows another machine's worker holds are its own (its cycles say so).
    if (!FBanco->OutroEnviador()) FBanco->RecuperarProcessamentosAbandonados();
    GravarLog("Worker inicializado e conectado ao Firebird.");
    if (const std::string aviso = FBanco->AvisoLeituraConsistente(); !aviso.empty()) GravarLog(aviso);
}

void TCatalogoWorker::ConectarBanco() {
    TFbParametrosConexao parametros = TCatalogoBanco::ParametrosConexao(FConfig, FAmbiente.Pasta);
    parametros.NomeProcesso = TCatalogoBanco::NomeProcessoEnvio;
    FConn = std::make_unique<TFbConexao>(parametros);
    try {
        FConn->Conectar();
    } catch (const std::exception&) {
        // The server's refusal does not say that no password was given at all.
        if (FConfig.Password.empty())
            GravarLog(
                "Nenhuma senha do banco configurada: informe Senha na secao [Corvana] do corvana.ini ou "
                "SenhaPadraoBanco na secao [SERVICO] do srvveltoifood.ini.");
        throw;
    }
}

void TCatalogoWorker::Finalizar() {
    if (FBanco && !FPendencias.empty()) {
        try {
            RegistrarPendencias();
        } catch (const std::exception& e) {
            GravarLog("Desfechos de envio nao registrados ao parar (linhas recuperadas no proximo inicio): " +
                      DescreverErro(e));
        }
    }
    FPendencias.clear();
    FManutencao.reset();
    FSessao.reset();
    FBanco.reset();
    FIfood.reset();
    if (FConn) FConn->Desconectar();
    FConn.reset();
    FMutex.reset();
}

void TCatalogoWorker::RegistrarPendencias() {
    while (!FPendencias.empty()) {
        TRegistroPendente& p = FPendencias.front();
        // The pause runs to the end iFood gave, whenever it is recorded.
        if (p.PausaAteUtc != 0) {
            p.Registro.BloquearSegundos = static_cast<int>(std::max<int64_t>(0, p.PausaAteUtc - SegundosUtcAgora()));
        }
        bool aceito = false;
        for (const auto& d : p.Registro.Desfechos) aceito = aceito || d.Tipo == TDesfechoLinhas::TTipo::Enviado;
        const bool tokens = FSessao->TokensPorGravar();
        const std::string erroSessao = FBanco->RegistrarDesfechos(p.Registro, tokens ? FIfood.get() : nullptr);
        if (tokens && erroSessao.empty()) FSessao->TokensGravados();
        if (!erroSessao.empty())
            GravarLog("Tokens do iFood nao gravados em IFOOD_CONFIG (mantidos em memoria): " + erroSessao);
        if (aceito) GravarLog("Envio aceito pelo iFood registrado depois de falha do banco de dados.");
        FPendencias.erase(FPendencias.begin());
    }
}

int TCatalogoWorker::EnviarLote(const std::string& AGrupo, int ALimite, int& AStatus, TResumoLote* AResumo) {
    AStatus = 0;
    TLoteEmEnvio lote(*FBanco, *FSessao, FConfig, AGrupo, [this] { return Terminated(); });
    // Whatever the batch could not record stays with the worker, on every path.
    auto guardarPendente = [&] {
        TRegistroPendente pendente = lote.Pendente();
        if (!pendente.Registro.Vazio()) FPendencias.push_back(std::move(pendente));
    };
    TResumoLote resumo;
    try {
        resumo = lote.Enviar(ALimite);
    } catch (...) {
        guardarPendente();
        throw;
    }
    guardarPendente();
    AStatus = resumo.Status;
    if (AResumo) *AResumo = resumo;
    return resumo.Enviados;
}

void TCatalogoWorker::RecuperarReservasAbandonadas() {
    const int recuperadas = FBanco->RecuperarProcessamentosAbandonados();
    if (recuperadas > 0)
        GravarLog(std::to_string(recuperadas) +
                  " linha(s) reservada(s) por uma execucao interrompida devolvida(s) a fila.");
}

int TCatalogoWorker::LimiteJanela(int AElegiveis) {
    // A quarter of the eligible products, rounded down, and never less than one item.
    return std::max(1, std::max(1, AElegiveis) / 4);
}

bool TCatalogoWorker::AvisoContido() const {
    if (FUltimoLogLimite == 0) return false;
    return std::llabs(SegundosEntre(FUltimoLogLimite, Agora())) / 60 < MinutosEntreAvisos;
}

void TCatalogoWorker::ExecutarCiclo() {
    // Outcomes an earlier cycle could not record come first: nothing else is sent before them.
    RegistrarPendencias();
    TDateTime bloqueadoAte = 0;
    if (FBanco->IntegracaoBloqueada(bloqueadoAte)) {
        if (AvisoContido()) return;
        GravarLog("Envios pausados pelo iFood ate " + FormatarDataHora(bloqueadoAte).substr(0, 19) + " (HTTP 429).");
        FUltimoLogLimite = Agora();
        return;
    }
    // Another machine's worker sends through this database: this one must neither send nor take
    // back that worker's reserved rows. It says so, and tries again every cycle.
    if (const std::optional<std::string> outro = FBanco->OutroEnviador()) {
        const std::string motivo =
            "Outro servico envia por este banco de dados (" + *outro + "); este nao envia enquanto ele estiver ligado.";
        if (motivo != FUltimoOutroEnviador) GravarLog(motivo);
        FUltimoOutroEnviador = motivo;
        FBanco->RegistrarExecucao(false, motivo);
        return;
    }
    if (!FUltimoOutroEnviador.empty()) GravarLog("Este servico passa a enviar por este banco de dados.");
    FUltimoOutroEnviador.clear();

    // No batch is in hand and every outcome is recorded: what is still reserved was left by a
    // process that died (a restart right after a crash is the usual case).
    RecuperarReservasAbandonadas();

    if (FConfig.PrimeiraCarga && !FBanco->PrimeiraCargaJaExecutada()) {
        bool concluida = false;
        int enfileirados = FBanco->EnfileirarPrimeiraCarga([this] { return Terminated(); }, &concluida);
        if (!concluida) {
            GravarLog("Primeira carga interrompida pela parada do servico: " + std::to_string(enfileirados) +
                      " produto(s) enfileirado(s); o restante segue no proximo inicio.");
            return;
        }
        GravarLog("Primeira carga criada: " + std::to_string(enfileirados) + " produto(s) enfileirado(s).");
    }

    // Nothing due: the count of the catalogue and of the send window would be read for nothing,
    // every interval, on the ERP's server. No window notice either: nothing waits for it.
    if (!FBanco->HaItensParaEnviar(std::string(GrupoPatch)) && !FBanco->HaItensParaEnviar(std::string(GrupoCompleto))) {
        FBanco->RegistrarCicloSemEnvio();
        return;
    }

    const int limite = LimiteJanela(FBanco->TotalProdutosElegiveis());
    const int enviados = FBanco->QuantidadeItensEnviadosJanela(MinutosJanela);
    const int livre = std::max(0, limite - enviados);

    int feito = 0;
    int emAlteracao = 0;
    std::string falha;  // a batch refused or not answered for no fault of its items
    if (livre > 0) {
        int statusPatch = 0;
        TResumoLote patch;
        feito = EnviarLote(std::string(GrupoPatch), livre, statusPatch, &patch);
        emAlteracao = patch.EmAlteracao;
        falha = patch.Falha;
        // A 429 pauses all sending, met on the batch or on a row's resend. A stop request lets
        // the cycle end after the group in hand.
        if (livre - feito > 0 && statusPatch != 429 && !patch.Pausou && !Terminated()) {
            int statusCompleto = 0;
            TResumoLote completo;
            feito += EnviarLote(std::string(GrupoCompleto), livre - feito, statusCompleto, &completo);
            emAlteracao += completo.EmAlteracao;
            if (falha.empty()) falha = completo.Falha;
        }
    } else if (!AvisoContido()) {
        GravarLog("Janela de volume aguardando liberacao: " + std::to_string(enviados) + " de " +
                  std::to_string(limite) + " item(ns) enviados nos ultimos " + std::to_string(MinutosJanela) +
                  " minutos.");
        FUltimoLogLimite = Agora();
    }

    // The failure stands until a send succeeds: a cycle that sent nothing does not clear it.
    if (!falha.empty())
        FBanco->RegistrarExecucao(false, falha);
    else if (feito > 0)
        FBanco->RegistrarExecucao(true, "");
    else
        FBanco->RegistrarCicloSemEnvio();
    if (emAlteracao > 0)
        GravarLog("Ciclo concluído: " + std::to_string(feito) + " envio(s); " + std::to_string(emAlteracao) +
                  " produto(s) em alteracao no ERP ficam para depois.");
    else if (feito > 0)
        GravarLog("Ciclo concluído: " + std::to_string(feito) + " envio(s).");
}
