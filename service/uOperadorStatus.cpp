// -STATUS: one screen an operator reads at a glance, or with -JSON one document for monitoring.
// Exit code: 0 when the last cycle succeeded, 1 when it failed (or none ran yet), 2 when the
// database cannot be reached or read.
#include <algorithm>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "base/Caminho.h"
#include "base/DateTime.h"
#include "base/Erros.h"
#include "base/Json.h"
#include "catalog_db/FilaCatalogo.h"
#include "service/uAvisosInstalacao.h"
#include "service/uCatalogoWorker.h"
#include "service/uOperadorComum.h"
#include "support/uCatalogoLog.h"
#include "support/uFalhaInicio.h"

namespace {

// Caps the list on the screen and in the JSON alike. The number in the screen's heading is the
// rows listed, at most this many; the full count is in the desistido column.
constexpr int QuantidadeDesistidos = 10;

// The four states an operator tells apart, in the order shown.
constexpr char StatusMostrados[] = {StatusAguardando, StatusReservado, StatusEnviado, StatusDesistido};
// Position i names StatusMostrados[i] and column i of TLinhaTipo::Quantidades, so a new state has
// to be added to both arrays, to that array's size and to the loop bound in Quantidades(). The
// names are also JSON keys, which monitoring may rely on.
const char* const NomesStatus[] = {"aguardando", "reservado", "enviado", "desistido"};

// One line of the queue table: a type and its count in each shown state. The counts start at zero
// because LerSituacao adds to them.
struct TLinhaTipo {
    std::string Tipo;
    int64_t Quantidades[4] = {0, 0, 0, 0};
};

// What one report shows, gathered first and printed afterwards, so that the screen and the JSON
// draw on the same values. LerSituacao fills it from the database, except for FalhaInicio and
// Avisos, which ExecutarStatus adds. A time of 0 stands for "no such moment" throughout.
struct TSituacao {
    TDateTime Momento = 0;
    std::vector<TLinhaTipo> Tipos;  // full types, partial types, then any other, as found
    // The column sums of Tipos; its own Tipo stays empty.
    TLinhaTipo Total;
    int Elegiveis = 0;
    int Limite = 0;
    int EnviadosJanela = 0;
    TDateTime LiberacaoJanela = 0;  // 0: the window has room
    bool Bloqueado = false;
    TControleCatalogo Controle;
    TResumoSessao Sessao;
    std::vector<TFilaDesistida> Desistidos;
    TOcupacaoCatalogo Ocupacao;               // rows kept and their bodies' bytes, what housekeeping bounds
    std::optional<TFalhaInicio> FalhaInicio;  // the running worker's start-up failing, when it is
    std::vector<std::string> Avisos;          // what the store should change about its files, with the fix

    // When the next item may go: the later of the window's opening and the block's end; 0: now.
    TDateTime ProximoEnvio() const {
        // With room in the window (0) and a block until 14:00 the answer is 14:00; if the window
        // opens at 15:00, it is 15:00. BloqueadoAte counts only while Bloqueado is true, so a time
        // left there without a block in force does not delay the answer.
        TDateTime proximo = LiberacaoJanela;
        if (Bloqueado) proximo = std::max(proximo, Controle.BloqueadoAte);
        return proximo;
    }
    bool UltimoCicloBom() const {
        // A run at 10:05 with a success at 10:05 or later is good; with the success still at 10:01
        // it is not. A missing time on either side gives false, so a worker that has not run yet
        // also ends in exit code 1.
        return Controle.UltimaExecucao != 0 && Controle.UltimoSucesso != 0 &&
               Controle.UltimoSucesso >= Controle.UltimaExecucao;
    }
};

// Known types first, in the vocabulary's order, so the screen reads the same every time.
int OrdemTipo(const std::string& ATipo) {
    // The index runs on from one list to the next: with two full types and three partial ones,
    // they rank 0 to 1 and 2 to 4, and an unknown type ranks 5, after them all.
    int i = 0;
    for (auto t : TiposCompletos) {
        if (t == ATipo) return i;
        ++i;
    }
    for (auto t : TiposParciais) {
        if (t == ATipo) return i;
        ++i;
    }
    return i;
}

TSituacao LerSituacao(TConexaoOperador& AConexao) {
    TCatalogoBanco& banco = AConexao.Banco();
    TSituacao s;
    s.Momento = Agora();
    std::map<std::string, TLinhaTipo> porTipo;
    for (const auto& c : banco.ContarFilaPorStatusETipo()) {
        const auto* fim = std::end(StatusMostrados);
        const auto* achado = std::find(std::begin(StatusMostrados), fim, c.Status);
        // Skipped before porTipo is touched: rows in a state outside the four are not in the
        // totals, and a type with only such rows gets no line.
        if (achado == fim) continue;
        // The distance from the start of the array is the column: StatusEnviado, the third state,
        // gives 2.
        const size_t coluna = static_cast<size_t>(achado - std::begin(StatusMostrados));
        TLinhaTipo& linha = porTipo[c.Tipo];
        linha.Tipo = c.Tipo;
        // Added rather than assigned, so two entries with the same state and type would sum up
        // instead of the last one winning.
        linha.Quantidades[coluna] += c.Quantidade;
        s.Total.Quantidades[coluna] += c.Quantidade;
    }
    // The map hands the types over sorted by name, and the stable sort keeps that order among
    // types of equal rank, which are the unknown ones.
    for (auto& [tipo, linha] : porTipo) s.Tipos.push_back(linha);
    std::stable_sort(s.Tipos.begin(), s.Tipos.end(),
                     [](const TLinhaTipo& a, const TLinhaTipo& b) { return OrdemTipo(a.Tipo) < OrdemTipo(b.Tipo); });

    s.Elegiveis = banco.TotalProdutosElegiveis();
    // The order matters: the eligible count sets the limit, and the limit is needed to tell when
    // the window has room.
    s.Limite = TCatalogoWorker::LimiteJanela(s.Elegiveis);
    s.EnviadosJanela = banco.QuantidadeItensEnviadosJanela(TCatalogoWorker::MinutosJanela);
    s.LiberacaoJanela = banco.ProximaLiberacaoJanela(TCatalogoWorker::MinutosJanela, s.Limite);
    TDateTime bloqueadoAte = 0;
    // Only the yes or no is kept from this call; the end of the block that the report shows is
    // Controle.BloqueadoAte, read next.
    s.Bloqueado = banco.IntegracaoBloqueada(bloqueadoAte);
    s.Controle = banco.LerControle();
    s.Sessao = banco.LerResumoSessao();
    s.Desistidos = banco.UltimosDesistidos(QuantidadeDesistidos);
    s.Ocupacao = banco.LerOcupacao();
    return s;
}

// The service is up but its worker is not: the line says so with the last attempt's time.
std::string TextoFalhaInicio(const TFalhaInicio& AFalha) {
    return "Inicio do worker falhando (ultima tentativa " + TextoDataHora(AFalha.Momento) +
           "): " + NumaLinha(AFalha.Mensagem);
}

// Rows and bodies of one table: "1234 linha(s), corpos 5678901 bytes (5.4 MB)".
std::string TextoOcupacao(const TOcupacaoTabela& AOcupacao) {
    // A stream of its own, so that fixed and setprecision do not stay set on the caller's. One MB
    // is 1024 * 1024 bytes: 1572864 bytes print as 1.5 MB.
    std::ostringstream o;
    o << AOcupacao.Linhas << " linha(s), corpos " << AOcupacao.BytesCorpos << " bytes (" << std::fixed
      << std::setprecision(1) << static_cast<double>(AOcupacao.BytesCorpos) / (1024.0 * 1024.0) << " MB)";
    return o.str();
}

std::string OuTexto(TDateTime AValor, const std::string& AVazio) {
    // Relies on TextoDataHora giving an empty text for 0; that is how an unset time becomes
    // AVazio.
    const std::string texto = TextoDataHora(AValor);
    return texto.empty() ? AVazio : texto;
}

// Lays the screen out in fixed columns. std::left and std::right stay on the stream until changed,
// while setw holds for the next output only, so a cell needs its own width and a change of side
// has to be undone.
void EscreverTexto(const TSituacao& s, std::ostream& o) {
    o << "srvveltoifood - situacao em " << TextoDataHora(s.Momento) << "\n\n";
    o << std::left << std::setw(16) << "Fila" << std::right;
    for (const char* nome : NomesStatus) o << std::setw(12) << nome;
    o << "\n";
    // Two blanks and 14 characters make up the heading's 16, which keeps the counts under their
    // names. setw pads but does not cut, so a longer type name shifts its own line to the right.
    auto linha = [&](const std::string& ANome, const TLinhaTipo& ALinha) {
        o << "  " << std::left << std::setw(14) << ANome << std::right;
        for (int64_t q : ALinha.Quantidades) o << std::setw(12) << q;
        o << "\n";
    };
    for (const auto& t : s.Tipos) linha(t.Tipo, t);
    linha("Total", s.Total);
    o << "\n";

    // Returns the stream so that the value follows in the same statement. The longest label,
    // "Historico no banco:", has 19 characters and keeps one blank; a longer one would need a
    // wider column.
    auto campo = [&](const char* ANome) -> std::ostream& { return o << std::left << std::setw(20) << ANome; };
    campo("Janela de volume:") << s.EnviadosJanela << " de " << s.Limite << " item(ns) enviados nos ultimos "
                               << TCatalogoWorker::MinutosJanela << " minutos (" << s.Elegiveis
                               << " produto(s) elegivel(is))\n";
    campo("Proximo envio:") << OuTexto(s.ProximoEnvio(), "agora (no proximo ciclo)") << "\n";
    campo("Bloqueio HTTP 429:") << (s.Bloqueado ? "ate " + TextoDataHora(s.Controle.BloqueadoAte) : "nenhum") << "\n";
    campo("Ultima execucao:") << OuTexto(s.Controle.UltimaExecucao, "nenhuma") << "\n";
    campo("Ultimo sucesso:") << OuTexto(s.Controle.UltimoSucesso, "nenhum") << "\n";
    campo("Ultimo erro:") << (s.Controle.UltimoErro.empty() ? "nenhum" : NumaLinha(s.Controle.UltimoErro)) << "\n";
    // UltimoCicloBom is also false when nothing has run, so that case is told apart before the
    // line says "falhou".
    campo("Ultimo ciclo:") << (s.UltimoCicloBom()               ? "sucesso"
                               : s.Controle.UltimaExecucao == 0 ? "nenhum ciclo registrado"
                                                                : "falhou")
                           << "\n";
    if (!s.Sessao.Existe) {
        campo("Token de acesso:") << "IFOOD_CONFIG sem a linha configurada: execute -AUTORIZAR\n";
    } else {
        // The two tokens are judged separately: an access token without a refresh token shows its
        // expiry and still asks for -AUTORIZAR.
        campo("Token de acesso:") << (s.Sessao.TemAccessToken
                                          ? "expira em " + OuTexto(s.Sessao.TokenExpiration, "(sem data)")
                                          : std::string("nenhum"))
                                  << (s.Sessao.TemRefreshToken ? " (refresh token gravado)"
                                                               : " (sem refresh token: execute -AUTORIZAR)")
                                  << "\n";
    }
    campo("Primeira carga:") << OuTexto(s.Controle.PrimeiraCargaEm, "ainda nao executada") << "\n";
    campo("Fila no banco:") << TextoOcupacao(s.Ocupacao.Fila) << "\n";
    campo("Historico no banco:") << TextoOcupacao(s.Ocupacao.Historico) << "\n";
    if (s.FalhaInicio) o << TextoFalhaInicio(*s.FalhaInicio) << "\n";
    for (const auto& aviso : s.Avisos) o << "ATENCAO: " << aviso << "\n";

    o << "\nUltimos desistidos";
    if (s.Desistidos.empty()) {
        o << ": nenhum\n";
    } else {
        o << " (" << s.Desistidos.size() << "):\n";
        // The widths 16, 15, 5, two blanks and 21 match the rows below, where the SKU takes 15 and
        // a written blank. The error comes last because its length is free.
        o << "  " << std::left << std::setw(16) << "SKU" << std::setw(15) << "TIPO" << std::right << std::setw(5)
          << "HTTP"
          << "  " << std::left << std::setw(21) << "DATA"
          << "ERRO\n";
        // A code may take up to 80 characters: past its column it still ends in a blank, so it
        // cannot run into the type.
        for (const auto& d : s.Desistidos)
            o << "  " << std::left << std::setw(15) << d.SKU << ' ' << std::setw(15) << d.Tipo << std::right
              << std::setw(5) << d.HttpStatus << "  " << std::left << std::setw(21) << TextoDataHora(d.Data)
              << NumaLinha(d.Erro) << "\n";
    }
    // The rows above leave the stream left-aligned; this keeps that from reaching what the caller
    // prints next.
    o << std::right;
}

// An unset time becomes null instead of an empty text, so a reader can test for it without
// parsing.
TJsonValor DataJson(TDateTime AValor) {
    return AValor == 0 ? TJsonValor::Nulo() : TJsonValor::Texto(TextoDataHora(AValor));
}

TJsonValor Quantidades(const TLinhaTipo& ALinha) {
    TJsonValor o = TJsonValor::Objeto();
    // Zero counts are written too, so the four keys are present for the total and for each type.
    for (size_t i = 0; i < 4; ++i) o.Adicionar(NomesStatus[i], TJsonValor::Numero(ALinha.Quantidades[i]));
    return o;
}

// Builds the whole tree in memory and writes it in one go at the end. Each child is completed
// before it is moved into its parent, because the local is spent after std::move. Error texts keep
// their line breaks here, unlike on the screen: JSON escapes them inside the string.
void EscreverDocumento(const TSituacao& s, std::ostream& o) {
    TJsonValor raiz = TJsonValor::Objeto();
    raiz.Adicionar("momento", DataJson(s.Momento));

    TJsonValor fila = TJsonValor::Objeto();
    fila.Adicionar("total", Quantidades(s.Total));
    TJsonValor tipos = TJsonValor::Objeto();
    for (const auto& t : s.Tipos) tipos.Adicionar(t.Tipo, Quantidades(t));
    fila.Adicionar("porTipo", std::move(tipos));
    raiz.Adicionar("fila", std::move(fila));

    TJsonValor janela = TJsonValor::Objeto();
    // The braces make the widening to int64_t explicit and would not compile for a type that could
    // lose digits.
    janela.Adicionar("minutos", TJsonValor::Numero(int64_t{TCatalogoWorker::MinutosJanela}));
    janela.Adicionar("enviados", TJsonValor::Numero(int64_t{s.EnviadosJanela}));
    janela.Adicionar("limite", TJsonValor::Numero(int64_t{s.Limite}));
    janela.Adicionar("elegiveis", TJsonValor::Numero(int64_t{s.Elegiveis}));
    raiz.Adicionar("janela", std::move(janela));
    // Null here means that the next item may go now, not that the time is unknown.
    raiz.Adicionar("proximoEnvio", DataJson(s.ProximoEnvio()));

    TJsonValor bloqueio = TJsonValor::Objeto();
    bloqueio.Adicionar("ativo", TJsonValor::Booleano(s.Bloqueado));
    // Follows "ativo": without a block in force it is null, whatever BloqueadoAte holds.
    bloqueio.Adicionar("ate", s.Bloqueado ? DataJson(s.Controle.BloqueadoAte) : TJsonValor::Nulo());
    raiz.Adicionar("bloqueio429", std::move(bloqueio));

    TJsonValor ciclo = TJsonValor::Objeto();
    ciclo.Adicionar("ultimaExecucao", DataJson(s.Controle.UltimaExecucao));
    ciclo.Adicionar("ultimoSucesso", DataJson(s.Controle.UltimoSucesso));
    ciclo.Adicionar("ultimoErro",
                    s.Controle.UltimoErro.empty() ? TJsonValor::Nulo() : TJsonValor::Texto(s.Controle.UltimoErro));
    // The same test as the exit code, so false here goes with exit code 1.
    ciclo.Adicionar("sucesso", TJsonValor::Booleano(s.UltimoCicloBom()));
    raiz.Adicionar("ultimoCiclo", std::move(ciclo));

    TJsonValor token = TJsonValor::Objeto();
    // Tells a missing IFOOD_CONFIG row from a row without tokens. The tokens themselves are given
    // only as present or absent, so their values do not reach a monitoring log.
    token.Adicionar("configurado", TJsonValor::Booleano(s.Sessao.Existe));
    token.Adicionar("accessToken", TJsonValor::Booleano(s.Sessao.TemAccessToken));
    token.Adicionar("refreshToken", TJsonValor::Booleano(s.Sessao.TemRefreshToken));
    token.Adicionar("expiraEm", DataJson(s.Sessao.TokenExpiration));
    raiz.Adicionar("token", std::move(token));
    raiz.Adicionar("primeiraCarga", DataJson(s.Controle.PrimeiraCargaEm));
    auto ocupacao = [](const TOcupacaoTabela& AOcupacao) {
        TJsonValor o = TJsonValor::Objeto();
        o.Adicionar("linhas", TJsonValor::Numero(AOcupacao.Linhas));
        o.Adicionar("bytesCorpos", TJsonValor::Numero(AOcupacao.BytesCorpos));
        return o;
    };
    TJsonValor guardado = TJsonValor::Objeto();
    guardado.Adicionar("fila", ocupacao(s.Ocupacao.Fila));
    guardado.Adicionar("historico", ocupacao(s.Ocupacao.Historico));
    raiz.Adicionar("guardado", std::move(guardado));

    TJsonValor desistidos = TJsonValor::Matriz();
    for (const auto& d : s.Desistidos) {
        TJsonValor linha = TJsonValor::Objeto();
        // The row's id appears only in the JSON; the screen identifies a row by its SKU, type and
        // date.
        linha.Adicionar("id", TJsonValor::Numero(d.ID));
        linha.Adicionar("sku", TJsonValor::Texto(d.SKU));
        linha.Adicionar("tipo", TJsonValor::Texto(d.Tipo));
        linha.Adicionar("http", TJsonValor::Numero(int64_t{d.HttpStatus}));
        linha.Adicionar("erro", TJsonValor::Texto(d.Erro));
        linha.Adicionar("data", DataJson(d.Data));
        desistidos.Adicionar(std::move(linha));
    }
    raiz.Adicionar("desistidos", std::move(desistidos));
    // Starts as null so that the key is there even when no start-up failure was read; "avisos"
    // likewise stays an empty array.
    TJsonValor falhaInicio = TJsonValor::Nulo();
    if (s.FalhaInicio) {
        falhaInicio = TJsonValor::Objeto();
        falhaInicio.Adicionar("momento", DataJson(s.FalhaInicio->Momento));
        falhaInicio.Adicionar("mensagem", TJsonValor::Texto(s.FalhaInicio->Mensagem));
    }
    raiz.Adicionar("falhaInicio", std::move(falhaInicio));
    TJsonValor avisos = TJsonValor::Matriz();
    for (const auto& aviso : s.Avisos) avisos.Adicionar(TJsonValor::Texto(aviso));
    raiz.Adicionar("avisos", std::move(avisos));
    o << EscreverJson(raiz) << "\n";
}

}  // namespace

int ExecutarStatus(const TComandoOperador& AComando, std::ostream& ASaida, std::ostream& AErro,
                   const std::string& APasta) {
    // Outside the try so that it outlives the connection, which is closed at the end of that
    // block, before the report is written. A slow reader of the output therefore does not hold the
    // database.
    TSituacao situacao;
    // Read without the database: when the worker cannot start, the database is often the cause.
    std::optional<TFalhaInicio> falhaInicio = LerFalhaInicio(PastaDosLogsDe(APasta));
    try {
        TConexaoOperador conexao(APasta);
        situacao = LerSituacao(conexao);
    } catch (const std::exception& e) {
        // With -JSON too, a failure writes no document: ASaida stays empty, and a monitor has to
        // go by exit code 2 and the text on AErro.
        AErro << "Nao foi possivel ler a situacao: " << NumaLinha(DescreverErro(e)) << std::endl;
        if (falhaInicio) AErro << TextoFalhaInicio(*falhaInicio) << std::endl;
        return SaidaStatusSemBanco;
    }
    // Moved only now, because the catch above still needs the value.
    situacao.FalhaInicio = std::move(falhaInicio);
    situacao.Avisos = AvisosInstalacao(PastaDosIni(APasta));
    if (AComando.Json)
        EscreverDocumento(situacao, ASaida);
    else
        EscreverTexto(situacao, ASaida);
    ASaida.flush();
    // Only the last cycle decides: a start-up failure or a warning is shown but does not by itself
    // turn 0 into 1.
    return situacao.UltimoCicloBom() ? 0 : 1;
}
