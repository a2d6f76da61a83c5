// Randomized order and polling documents fed to the client's parsers: realistic documents whose
// nodes are swapped for other kinds, dropped, duplicated or renamed, and whose text is then cut or
// corrupted. The parsers must never crash, raise only their own errors, and leave consistent lists.
// The seed is fixed so a failure repeats; VELTO_DOC_SEMENTE picks another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/Erros.h"
#include "base/Json.h"
#include "base/Texto.h"
#include "common/VeltoIfoodTeste.h"

namespace {

const char* const PedidoBase = R"({"id":"p-1","displayId":"8231","shortReference":"4471","orderType":"DELIVERY",
 "type":"DELIVERY","createdAt":"2026-03-10T18:22:04.117Z","orderTiming":"IMMEDIATE","takeout":null,
 "merchant":{"name":"Loja","shortId":"1","address":{"city":"SP","streetName":"Rua A"}},
 "customer":{"id":"c","name":"Ana","phone":{"number":"0800","localizer":"1"}},
 "delivery":{"deliveryDateTime":"2026-03-10T19:00:00Z","deliveryAddress":{"city":"SP","latitude":-23.5}},
 "deliveryAddress":{"city":"RJ"},"indoor":{"mode":"TABLE","table":"3"},
 "items":[{"id":"i1","name":"A","quantity":2,"unitPrice":12.5,"price":3,"totalPrice":25,"ean":"789",
   "options":[{"name":"o1","price":{"value":1,"totalValue":2},"quantity":1}]},
  {"id":"i2","name":"B","quantity":"1","unitPrice":"7.9","options":[{"name":"o2","unitPrice":0.5,"totalPrice":1}]}],
 "total":{"subTotal":26,"deliveryFee":5.99,"orderAmount":31.99,"totalPrice":30},
 "payments":{"methods":[{"method":"CREDIT","value":31.99,"prepaid":true,"type":"ONLINE","changeFor":0},
   {"method":"CASH","value":0}]}})";

// The dates come in three forms: UTC with milliseconds, an offset with a colon, and a compact one.
// The ids also appear outside "events", to feed the id collection.
const char* const PollingBase = R"({"events":[{"id":"e1","code":"PLC","fullCode":"PLACED","orderId":"o1",
 "merchantId":"m","createdAt":"2026-01-15T13:30:00.250Z"},{"id":"e2","code":"CFM","createdAt":"2026-01-15T10:30:00-03:00"},
 {"id":"e3","code":"can","createdAt":"20260115T163000+0300"}],"acknowledgedEventIds":["e4"],"id":"e5"})";

// clang-format off
// Member names the parsers look for.
const char* const Nomes[] = {
    "id",         "code",        "orderId",    "fullCode",  "merchantId", "createdAt",     "events",
    "acknowledgedEventIds",      "total",      "customer",  "phone",      "delivery",      "deliveryAddress",
    "indoor",     "merchant",    "address",    "payments",  "methods",    "items",         "options",
    "price",      "value",       "totalValue", "unitPrice", "quantity",   "totalPrice",    "takeout",
    "orderType",  "type",        "displayId",  "shortReference",          "subTotal",      "deliveryFee",
    "orderAmount", "number",     "localizer",  "elements",  "catalogId",  "name",          "latitude"};

const char* const Literais[] = {
    "0",   "-0",   "1e400", "-1e400", "1e308", "123456789012345678901234567890", "0.00005", "922337203685477.5807",
    "922337203685477.5808", "-922337203685477.5809", "1E-400", "12.50", "3"};

// Texts at the edges of what date, amount and code readers meet: hour 24, a 29 February in a year
// without one, offsets that push past year 9999 or before year 0, a decimal comma, a four-byte
// character, and control characters that need escaping.
const char* const Textos[] = {
    "",   " ", "2026-01-01T10:00:00Z", "9999-12-31T23:59:59+23:59", "0000-01-01T00:00:00-23:59", "2024-02-29T24:00:00Z",
    "2023-02-29", "CFM", "cfm", "RET", "10,5", "10.5", "-0.00015", "1e3", "abc", "\xC3\xA9\xF0\x9F\x98\x80",
    "\x01\x1F\"\\/"};
// clang-format on

class TMutador {
public:
    explicit TMutador(uint32_t ASemente) : FAleatorio(ASemente) {}

    int Entre(int AMin, int AMax) { return std::uniform_int_distribution<int>(AMin, AMax)(FAleatorio); }
    template <class T, size_t N>
    const T& Um(const T (&AItens)[N]) {
        // Entre includes both ends, so the last index is N - 1; N itself would read past the
        // array.
        return AItens[Entre(0, static_cast<int>(N) - 1)];
    }

    TJsonValor ValorQualquer(int AProfundidade) {
        // Below depth 3 only cases 0 to 4 can be drawn, all of them scalars, which is what ends
        // the recursion. Higher up, the default covers 6 and 7, so two draws in eight give an
        // object and one gives an array.
        switch (Entre(0, AProfundidade > 3 ? 4 : 7)) {
            case 0:
                return TJsonValor::Nulo();
            case 1:
                return TJsonValor::Booleano(Entre(0, 1) == 1);
            case 2:
                return TJsonValor::Numero(std::string_view(Um(Literais)));
            case 3:
            case 4:
                return TJsonValor::Texto(Um(Textos));
            case 5: {
                TJsonValor matriz = TJsonValor::Matriz();
                for (int i = Entre(0, 3); i > 0; --i) matriz.Adicionar(ValorQualquer(AProfundidade + 1));
                return matriz;
            }
            default: {
                TJsonValor objeto = TJsonValor::Objeto();
                // Names are drawn independently, so one object may hold the same name twice.
                for (int i = Entre(0, 3); i > 0; --i) objeto.Adicionar(Um(Nomes), ValorQualquer(AProfundidade + 1));
                return objeto;
            }
        }
    }

    // A copy of AValor in which about one node in AChance is changed.
    TJsonValor Mutar(const TJsonValor& AValor, int AChance, int AProfundidade = 0) {
        // The root can be replaced too, leaving a document that is valid JSON but no longer an
        // order or an event list. With AChance at 5, one node in five is replaced here, and each
        // surviving member then has one chance in ten each of being dropped, renamed or
        // duplicated.
        if (Entre(1, AChance) == 1) return ValorQualquer(AProfundidade);
        if (AValor.EhObjeto()) {
            TJsonValor copia = TJsonValor::Objeto();
            for (const TJsonMembro& m : AValor.Membros()) {
                int acao = Entre(1, AChance * 2);
                if (acao == 1) continue;  // dropped
                // The new name comes from the names the parsers look for, so a value of the wrong
                // kind lands where one of them will read it.
                std::string nome = acao == 2 ? std::string(Um(Nomes)) : m.Nome;
                copia.Adicionar(nome, Mutar(m.Valor, AChance, AProfundidade + 1));
                if (acao == 3) copia.Adicionar(m.Nome, ValorQualquer(AProfundidade + 1));  // duplicate name
            }
            return copia;
        }
        if (AValor.EhMatriz()) {
            TJsonValor copia = TJsonValor::Matriz();
            for (const TJsonValor& e : AValor.Elementos()) {
                int acao = Entre(1, AChance * 2);
                if (acao == 1) continue;
                // The extra element goes in before the original, which shifts the positions of
                // those that follow.
                if (acao == 2) copia.Adicionar(ValorQualquer(AProfundidade + 1));
                copia.Adicionar(Mutar(e, AChance, AProfundidade + 1));
            }
            return copia;
        }
        return AValor;
    }

    // Now and then the text itself is damaged: a cut, a stray byte, a doubled slice.
    std::string Danificar(std::string ATexto) {
        // Three texts in four pass untouched. The empty check must come first: for an empty text
        // the position range below would be 0 to -1, which the distribution does not allow.
        if (ATexto.empty() || Entre(0, 3) != 0) return ATexto;
        size_t pos = static_cast<size_t>(Entre(0, static_cast<int>(ATexto.size()) - 1));
        switch (Entre(0, 3)) {
            case 0:
                // The position is at most size - 1, so the cut always removes something and may
                // remove everything.
                ATexto.resize(pos);
                break;
            case 1:
                // The byte may be zero or break a UTF-8 sequence, so the readers also meet text
                // that is not valid Unicode.
                ATexto[pos] = static_cast<char>(Entre(0, 255));
                break;
            case 2:
                // substr stops at the end of the text when fewer characters remain, and its result
                // is a separate string, so inserting it into the source is well defined.
                ATexto.insert(pos, ATexto.substr(pos, static_cast<size_t>(Entre(1, 20))));
                break;
            default:
                // One of the two openers is picked and repeated up to 600 times, which drives a
                // recursive reader deep unless the position falls inside a string.
                ATexto.insert(pos, std::string(static_cast<size_t>(Entre(1, 600)), "[{"[Entre(0, 1)]));
                break;
        }
        return ATexto;
    }

private:
    std::mt19937 FAleatorio;
};

// A value that is not a number gives seed 0, not the default. The engine's sequence is fixed by
// the standard but the distribution's mapping is not, so a seed repeats a run only with the same
// standard library.
uint32_t Semente() {
    const char* texto = std::getenv("VELTO_DOC_SEMENTE");
    return texto ? static_cast<uint32_t>(std::strtoul(texto, nullptr, 10)) : 20260316u;
}

// rfind starting at position 0 can match only there, so this tests the prefix without searching
// the rest.
bool ComecaCom(const std::string& ATexto, const std::string& APrefixo) { return ATexto.rfind(APrefixo, 0) == 0; }

constexpr int Rodadas = 6000;

// One client object serves all the rounds, so anything a document leaves behind can show up in the
// checks of the next.
TEST(DocumentosAleatorios, PedidosMutadosNaoDerrubamOParser) {
    const uint32_t semente = Semente();
    TMutador m(semente);
    std::optional<TJsonValor> base = LerJson(PedidoBase);
    ASSERT_TRUE(base);
    TVeltoIfoodTeste ifood;
    int lidos = 0;
    for (int rodada = 0; rodada < Rodadas; ++rodada) {
        // Each round draws its own rate: at 2 about half the nodes visited are replaced, at 12
        // about one in twelve.
        std::string texto = m.Danificar(EscreverJson(m.Mutar(*base, m.Entre(2, 12))));
        SCOPED_TRACE("semente " + std::to_string(semente) + ", rodada " + std::to_string(rodada) + ": " + texto);
        try {
            ifood.LerPedido(texto);
            ++lidos;
        } catch (const Exception& e) {
            // Only its own refusal and an amount that no Currency can hold.
            ASSERT_TRUE(ComecaCom(e.Message(), "Pedido retornou JSON invalido: ") ||
                        ComecaCom(e.Message(), "Valor JSON fora da faixa de Currency"))
                << e.Message();
            continue;
        }
        // The stored document is the text exactly as given, damage included, not a rewritten form.
        ASSERT_EQ(ifood.FIFood.JsonCompleto, texto);
        int32_t anterior = 0;
        for (const auto& p : ifood.ListaProdutos) {
            // Controle starts above zero and strictly rises, and index always trails it by one.
            // Gaps pass: products with Controle 1 and 3 and index 0 and 2 are accepted.
            ASSERT_GT(p->Controle, anterior);
            ASSERT_EQ(p->index, p->Controle - 1);
            anterior = p->Controle;
            ASSERT_TRUE(LerJson(p->rawJson));
        }
        for (const auto& a : ifood.ListaAdicionais) {
            // Each additional must name the Controle of a product in the list; a product that is
            // dropped while its options are kept would fail here.
            ASSERT_TRUE(std::any_of(ifood.ListaProdutos.begin(), ifood.ListaProdutos.end(),
                                    [&](const auto& p) { return p->Controle == a->ProdControle; }));
            ASSERT_TRUE(LerJson(a->rawJson));
        }
        for (const auto& pg : ifood.Pagamento) ASSERT_TRUE(LerJson(pg->rawJson));
        // Amount texts are plain decimals, never in exponent form.
        for (const std::string* valor : {&ifood.FIFood.Pedido_subTotal, &ifood.FIFood.Pedido_totalPrice,
                                         &ifood.FIFood.Produto_price, &ifood.FIFood.SubProduto_totalPrice}) {
            // An amount written as 1E+15 fails at the "E". An empty text passes, as a document may
            // lack the amount.
            ASSERT_EQ(valor->find_first_not_of("-0123456789."), std::string::npos) << *valor;
        }
    }
    // The mutations must leave most documents readable, or the parser's inner paths go untested.
    EXPECT_GT(lidos, Rodadas / 2);
}

TEST(DocumentosAleatorios, PollingMutadoNaoDerrubaOsLeitores) {
    const uint32_t semente = Semente();
    TMutador m(semente);
    std::optional<TJsonValor> base = LerJson(PollingBase);
    ASSERT_TRUE(base);
    TVeltoIfoodTeste ifood;
    int lidos = 0;
    for (int rodada = 0; rodada < Rodadas; ++rodada) {
        TJsonValor mutado = m.Mutar(*base, m.Entre(2, 10));
        // Half the time the bare events array, as the feed also sends it.
        const TJsonValor* eventos = mutado.Membro("events");
        // eventos points into mutado, which must stay alive until the text is written. When the
        // root has lost "events" the pointer is null, no coin is drawn, and the whole document is
        // used.
        std::string texto = m.Danificar(EscreverJson(eventos && m.Entre(0, 1) ? *eventos : mutado));
        SCOPED_TRACE("semente " + std::to_string(semente) + ", rodada " + std::to_string(rodada) + ": " + texto);
        try {
            ifood.LerEventosPolling(texto);
            ++lidos;
        } catch (const Exception& e) {
            ASSERT_TRUE(ComecaCom(e.Message(), "Polling retornou JSON invalido: ")) << e.Message();
            // A refusal must also empty the list, which may hold events of the previous round.
            // There is no continue here, so refused text still goes through the readers further
            // down.
            ASSERT_TRUE(ifood.RetornoPooling.empty());
        }
        int32_t anterior = 0;
        for (const auto& e : ifood.RetornoPooling) {
            ASSERT_GT(e->Codigo, anterior);
            anterior = e->Codigo;
            // Every event needs a date, including those whose createdAt was dropped or cannot be
            // read.
            ASSERT_NE(e->dt_hr_sis, 0.0);
            ASSERT_TRUE(LerJson(e->rawJson));
        }

        // The same text through the acknowledgment's id collection and the catalogue readers.
        std::vector<std::string> ids;
        // Unreadable text leaves ids empty, and the vector is new in each round, so ids of an
        // earlier document cannot disturb the order check.
        if (std::optional<TJsonValor> json = LerJson(texto)) ifood.ColetarIdsEvento(*json, ids);
        for (size_t i = 0; i < ids.size(); ++i) {
            ASSERT_FALSE(ids[i].empty());
            ASSERT_EQ(Trim(ids[i]), ids[i]);
            // Ordered and without case duplicates (checked where the pair is plain ASCII).
            bool ascii = i > 0 && std::all_of(ids[i - 1].begin(), ids[i - 1].end(), [](char c) { return c > 0; }) &&
                         std::all_of(ids[i].begin(), ids[i].end(), [](char c) { return c > 0; });
            if (ascii) {
                // Strictly less on the lowercase forms checks order and uniqueness at once: "E1"
                // beside "e1" compares equal and fails.
                ASSERT_LT(Minusculas(ids[i - 1]), Minusculas(ids[i])) << ids[i - 1] << " / " << ids[i];
            }
        }
        // Nothing is asserted about the results: the point is that these two readers must not
        // raise on any text, as an escaping exception fails the test.
        ifood.LerCatalogos(texto);
        ifood.LerProdutos(texto);
    }
    // An events document is fragile at its root ("events" swapped or renamed), so fewer survive.
    EXPECT_GT(lidos, Rodadas / 3);
}

}  // namespace
