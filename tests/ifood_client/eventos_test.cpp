// Event polling and acknowledgment against a real HTTP server on loopback: the poll request, the
// parse of the events feed (shapes, positions, flags, createdAt to local time), the id set of the
// acknowledgment and its three attempts.
#include <cstdlib>
#include <ctime>

#include "RespostasIfood.h"
#include "common/OperacoesIfoodTeste.h"
#include "ifood_client/DataHoraIso8601.h"

namespace {

// Runs with the machine's zone fixed three hours behind UTC (no daylight saving), so that UTC
// and local time differ in a known way.
class Eventos : public OperacoesIfood {
protected:
    // Meaningful only while FTinhaTz is true: an unset TZ and an empty one are different states,
    // and the text alone could not tell them apart.
    std::string FTzAntigo;
    bool FTinhaTz = false;

    // Saves the TZ of the process before replacing it. The value is copied into a std::string
    // because the pointer from getenv may stop being valid once setenv changes the variable.
    void SetUp() override {
        OperacoesIfood::SetUp();
        if (const char* tz = std::getenv("TZ")) {
            FTinhaTz = true;
            FTzAntigo = tz;
        }
        // A POSIX TZ string counts hours west of Greenwich as positive, so the 3 after the name
        // <-03> means UTC-3: 13:30 UTC reads as 10:30 local.
        setenv("TZ", "<-03>3", 1);
        // Changing the variable is not enough by itself; tzset makes the C library take up the new
        // zone for the conversions that follow.
        tzset();
    }
    // The environment belongs to the whole process, so a zone left behind would shift local times
    // in later tests of the same binary.
    void TearDown() override {
        if (FTinhaTz) {
            setenv("TZ", FTzAntigo.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // "METHOD target body" of every request that reached the server, in order.
    std::vector<std::string> Corpos() const {
        std::vector<std::string> corpos;
        for (const auto& r : FServidor.Requisicoes()) corpos.push_back(r.Metodo + " " + r.Alvo + " " + r.Corpo);
        return corpos;
    }
};

// Checks the poll at its lowest level: the categories go form-encoded into the query, and the
// status and raw body come back through the reference parameters without any event being parsed.
TEST_F(Eventos, PollingJsonMontaAConsultaETrata204) {
    // In the second case the comma becomes %2C and the space after it a plus sign. An empty
    // category list still sends the parameter, with nothing after the equals sign.
    struct {
        const char* Categorias;
        const char* Alvo;
    } casos[] = {
        {"ALL", "/events/v1.0/events:polling?categories=ALL"},
        {"ORDER, CATALOG", "/events/v1.0/events:polling?categories=ORDER%2C+CATALOG"},
        {"", "/events/v1.0/events:polling?categories="},
    };
    for (const auto& caso : casos) {
        FServidor.Enfileirar({.Corpo = "[]"});
        std::string json;
        int32_t status = 0;
        EXPECT_TRUE(FIfood.PollingJson(json, status, caso.Categorias));
        EXPECT_EQ(FServidor.Ultima().Metodo, "GET");
        EXPECT_EQ(FServidor.Ultima().Alvo, caso.Alvo);
        EXPECT_EQ(json, "[]");
    }

    FServidor.Enfileirar({.Status = 204});
    // Starts with leftover text so that the empty result below proves that a 204 clears the
    // caller's string.
    std::string json = "lixo";
    int32_t status = 0;
    EXPECT_TRUE(FIfood.PollingJson(json, status, "ALL"));
    EXPECT_EQ(status, 204);
    EXPECT_EQ(json, "");
    EXPECT_EQ(FIfood.Retorno().Codigo, 204);
    EXPECT_EQ(FIfood.Retorno().Json, "");
    EXPECT_EQ(FIfood.Retorno().Mensagem, "");

    // A refusal is no exception at this level: the call returns false and still hands over the
    // status and the error body. Pooling is the one that turns a failed status into an exception.
    FServidor.Enfileirar({.Status = 401, .Corpo = "negado"});
    EXPECT_FALSE(FIfood.PollingJson(json, status, "ALL"));
    EXPECT_EQ(status, 401);
    EXPECT_EQ(json, "negado");
}

// Feeds one array with a complete event, a bare number and four sparse events, then checks the
// first event field by field and all five through a table.
TEST_F(Eventos, LerEventosPollingPreencheCadaCampo) {
    // The escaped accent and the plain slash inside metadata are there for the rawJson check,
    // which shows how they are written back.
    const std::string evento =
        R"({"id":"e1","code":"PLC","fullCode":"PLACED","orderId":"o1","merchantId":"m-1",)"
        R"("createdAt":"2026-01-15T13:30:00.250Z","salesChannel":"IFOOD","metadata":{"x":"\u00e9/"}})";
    // Six elements go in and five events come out, since 42 is not an object. The letter case of
    // the codes and the form of createdAt vary on purpose from one event to the next.
    FIfood.LerEventosPolling("[" + evento +
                             R"(,42,{"id":7,"code":"cfm","createdAt":"2026-01-15T10:30:00-03:00"},)"
                             R"({"code":"CAN","createdAt":"20260115T163000+0300"},)"
                             R"({"code":"Con","orderId":null,"createdAt":"2026-01-15"},)"
                             R"({"code":"ret","createdAt":"2026-01-15T12:00:00+03"}])");
    ASSERT_EQ(FIfood.RetornoPooling.size(), 5u);
    const TPooling& e1 = *FIfood.RetornoPooling[0];
    EXPECT_EQ(e1.Codigo, 1);
    EXPECT_EQ(e1.id, "e1");
    EXPECT_EQ(e1.code, "PLC");
    EXPECT_EQ(e1.fullCode, "PLACED");
    EXPECT_EQ(e1.orderId, "o1");
    EXPECT_EQ(e1.merchantId, "m-1");
    EXPECT_EQ(e1.createdAt, "2026-01-15T13:30:00.250Z");
    // 13:30:00.250 UTC less three hours is 10:30:00.250 local; the milliseconds survive the
    // conversion.
    EXPECT_EQ(e1.dt_hr_sis, CodificarDataHora(2026, 1, 15, 10, 30, 0, 250));
    EXPECT_EQ(e1.integrado, "N");
    EXPECT_EQ(e1.statusackenviado, "N");
    EXPECT_EQ(e1.rawJson, R"({"id":"e1","code":"PLC","fullCode":"PLACED","orderId":"o1","merchantId":"m-1",)"
                          R"("createdAt":"2026-01-15T13:30:00.250Z","salesChannel":"IFOOD",)"
                          R"("metadata":{"x":"\u00E9\/"}})");

    // Positions count the skipped number; codes compare without letter case.
    struct {
        // One-based position in the received array. With 42 in second place, the values run 1, 3,
        // 4, 5, 6 while the list indexes run 0 to 4.
        int32_t Codigo;
        // A numeric id is kept as its text, so 7 becomes "7"; an event without an id gets an empty
        // string.
        const char* Id;
        const char* Flags;  // aceito, cancelado, confirmado, retirado
        // Worked from the input: 16:30 at +03:00 is 13:30 UTC and 10:30 local; the bare date
        // 2026-01-15 is midnight UTC, hence 21:00 on the 14th; 12:00 at +03 is 09:00 UTC and 06:00
        // local.
        TDateTime Local;
    } esperados[] = {
        {1, "e1", "NNNN", CodificarDataHora(2026, 1, 15, 10, 30, 0, 250)},
        {3, "7", "SNNN", CodificarDataHora(2026, 1, 15, 10, 30)},
        {4, "", "NSNN", CodificarDataHora(2026, 1, 15, 10, 30)},
        {5, "", "NNSN", CodificarDataHora(2026, 1, 14, 21, 0)},
        {6, "", "NNNS", CodificarDataHora(2026, 1, 15, 6, 0)},
    };
    for (size_t i = 0; i < std::size(esperados); ++i) {
        SCOPED_TRACE(i);
        const TPooling& e = *FIfood.RetornoPooling[i];
        EXPECT_EQ(e.Codigo, esperados[i].Codigo);
        EXPECT_EQ(e.id, esperados[i].Id);
        // Each flag is a one-letter string, so joining the four checks them together: "SNNN" also
        // proves that the code set no flag but its own.
        EXPECT_EQ(e.statuspedidoaceito + e.statuspedidocancelado + e.statuspedidoconfirmado + e.statuspedidoretirado,
                  esperados[i].Flags);
        EXPECT_EQ(FormatarDataHora(e.dt_hr_sis), FormatarDataHora(esperados[i].Local));
    }
    // A null value is read as the text "null", unlike a missing member, which gives an empty
    // string. Code that tests orderId for emptiness must allow for this.
    EXPECT_EQ(FIfood.RetornoPooling[3]->orderId, "null");
}

// Events as iFood sends them (respostas_ifood/eventos_polling.json: a placed and a confirmed
// order, two driver-availability answers, a dispute and its settlement) reach the host with their
// codes and full names unchanged and their metadata as JSON.
TEST_F(Eventos, EventosDoIfoodChegamComoVieram) {
    FServidor.Enfileirar({.Corpo = RespostaIfood("eventos_polling.json")});
    // Pooling does the request and the parse in one call: it fills RetornoPooling and returns an
    // event, or null when there is none to hand over.
    ASSERT_NE(FIfood.Pooling(), nullptr);
    struct {
        const char* Code;
        const char* FullCode;
        const char* Aceito;                    // statuspedidoaceito
        // An empty string is a real expectation, that the event carries no metadata; only
        // std::nullopt skips the comparison.
        std::optional<std::string> Metadados;  // not compared when absent (the dispute: checked below)
    } esperados[] = {
        {"PLC", "PLACED", "N", ""},
        {"CFM", "CONFIRMED", "S",
         R"({"ORIGIN":"ORDER_API","ownerName":"ifood","CLIENT_ID":"ifood:iconnect_v3_homologation",)"
         R"("appName":"iconnect_v3_homologation"})"},
        {"RDA", "REQUEST_DRIVER_AVAILABILITY", "N", R"({"rejectReason":"PAYMENT_MISMATCH","available":false})"},
        {"RDA", "REQUEST_DRIVER_AVAILABILITY", "N",
         R"({"quote":{"final":{"currency":"BRL","value":"500"},"original":{"currency":"BRL","value":"500"},)"
         R"("discount":{"currency":"BRL","value":"0"}},"available":true})"},
        {"HSD", "HANDSHAKE_DISPUTE", "N", std::nullopt},
        {"HSS", "HANDSHAKE_SETTLEMENT", "N",
         R"({"createdAt":"2024-04-25T18:03:43.083117651Z","disputeId":"0a2d440f-98f3-4919-ac0b-aa5afe8f4135",)"
         R"("status":"ACCEPTED"})"},
    };
    // Stops the test here on a wrong size, because the loop below indexes RetornoPooling by the
    // positions of the table.
    ASSERT_EQ(FIfood.RetornoPooling.size(), std::size(esperados));
    for (size_t i = 0; i < std::size(esperados); ++i) {
        SCOPED_TRACE(esperados[i].FullCode);
        const TPooling& e = *FIfood.RetornoPooling[i];
        EXPECT_EQ(e.code, esperados[i].Code);
        EXPECT_EQ(e.fullCode, esperados[i].FullCode);
        EXPECT_EQ(e.statuspedidoaceito, esperados[i].Aceito);
        if (esperados[i].Metadados) {
            EXPECT_EQ(e.metadata, *esperados[i].Metadados);
        }
    }

    // The dispute's metadata holds what the answer to it needs: the dispute and alternative ids.
    const TPooling& disputa = *FIfood.RetornoPooling[4];
    // The metadata must parse on its own as a JSON object. The assertion below guards the
    // dereferences that follow it.
    std::optional<TJsonValor> metadados = LerJson(disputa.metadata);
    ASSERT_TRUE(metadados && metadados->EhObjeto()) << disputa.metadata;
    EXPECT_EQ(metadados->Membro("disputeId")->TextoBruto(), "0a2d440f-98f3-4919-ac0b-aa5afe8f4135");
    const TJsonValor& alternativa = metadados->Membro("alternatives")->Elementos().at(0);
    EXPECT_EQ(alternativa.Membro("id")->TextoBruto(), "9945f8f1-03ff-4762-8cfd-0f20db66741d");
    EXPECT_EQ(alternativa.Membro("type")->TextoBruto(), "REFUND");
    // The first search looks for the key followed by the metadata text, the second for the key
    // alone. Equal offsets show that the field repeats what rawJson holds, character for
    // character.
    EXPECT_EQ(disputa.rawJson.find(R"("metadata":)" + disputa.metadata), disputa.rawJson.find(R"("metadata":)"));

    // An event without metadata has none; a null one is kept as written.
    FIfood.LerEventosPolling(R"([{"id":"a","code":"XYZ","fullCode":"ALGO_NOVO"},{"id":"b","metadata":null}])");
    EXPECT_EQ(FIfood.RetornoPooling[0]->code, "XYZ");
    EXPECT_EQ(FIfood.RetornoPooling[0]->fullCode, "ALGO_NOVO");
    EXPECT_EQ(FIfood.RetornoPooling[0]->metadata, "");
    EXPECT_EQ(FIfood.RetornoPooling[1]->metadata, "null");
}

// An event whose createdAt cannot be used is still delivered, stamped with the time of reading.
// The cases are a missing value, a text that is no date, and 30 February, which has the right form
// but does not exist.
TEST_F(Eventos, CreatedAtAusenteOuInvalidoDaOMomentoDaLeitura) {
    TDateTime antes = Agora();
    // This input also uses the other accepted shape of the feed, an object whose events member
    // holds the array.
    FIfood.LerEventosPolling(
        R"({"events":[{"id":"a"},{"id":"b","createdAt":"ontem"},{"id":"c","createdAt":"2026-02-30T10:00:00Z"}]})");
    TDateTime depois = Agora();
    ASSERT_EQ(FIfood.RetornoPooling.size(), 3u);
    for (const auto& e : FIfood.RetornoPooling) {
        SCOPED_TRACE(e->id);
        // The exact moment is unknown, so it is bracketed by two clock readings. The bounds are
        // inclusive because the clock may not advance between them.
        EXPECT_GE(e->dt_hr_sis, antes);
        EXPECT_LE(e->dt_hr_sis, depois);
    }
}

TEST_F(Eventos, LeituraIso8601) {
    // Local zone is UTC-3.
    struct {
        // Covers the accepted variations (lower-case t and z, no seconds, comma as decimal mark,
        // date alone) and then the refusals: dates that do not exist, fields out of range, a
        // fraction without digits, and extra text before or after.
        const char* Texto;
        // Local time, or no value when the text must be refused. Examples: 05:30 at +05:30 is
        // midnight UTC, so 21:00 the day before; nine fraction digits are cut to 123 milliseconds;
        // 24:00:00 on 29 February is midnight of 1 March UTC, so 21:00 local on the 29th, while
        // 24:00:01 is refused.
        std::optional<TDateTime> Esperado;
    } casos[] = {
        {"2026-03-01T00:00:00Z", CodificarDataHora(2026, 2, 28, 21, 0)},
        {"2026-03-01T00:00:00", CodificarDataHora(2026, 2, 28, 21, 0)},  // no zone: UTC
        {"2026-03-01t00:00z", CodificarDataHora(2026, 2, 28, 21, 0)},
        {"2026-03-01T05:30:00+05:30", CodificarDataHora(2026, 2, 28, 21, 0)},
        {"2026-03-01T00:00:00.123456789-03:00", CodificarDataHora(2026, 3, 1, 0, 0, 0, 123)},
        {"2026-03-01T00:00:00,5Z", CodificarDataHora(2026, 2, 28, 21, 0, 0, 500)},
        {"2024-02-29T24:00:00Z", CodificarDataHora(2024, 2, 29, 21, 0)},
        {"2024-02-29", CodificarDataHora(2024, 2, 28, 21, 0)},
        // Far years, beyond what a nanosecond clock can count.
        {"0001-01-01T03:00:00Z", CodificarDataHora(1, 1, 1, 0, 0)},
        {"9999-12-31T23:59:59.999-03:00", CodificarDataHora(9999, 12, 31, 23, 59, 59, 999)},
        {"1899-12-30T03:00:00.001Z", CodificarDataHora(1899, 12, 30, 0, 0, 0, 1)},
        {"1899-12-29T02:59:59.999Z", CodificarDataHora(1899, 12, 28, 23, 59, 59, 999)},
        {"2023-02-29T10:00:00Z", std::nullopt},
        {"2026-13-01T10:00:00Z", std::nullopt},
        {"2026-01-01T24:00:01Z", std::nullopt},
        {"2026-01-01T10:60:00Z", std::nullopt},
        {"2026-01-01T10:00:00+24:00", std::nullopt},
        {"2026-01-01T10:00:00Zlixo", std::nullopt},
        {" 2026-01-01T10:00:00Z", std::nullopt},
        {"2026-01-01T10:00:00.Z", std::nullopt},
        {"26-01-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Texto);
        std::optional<TDateTime> lido = LerDataHoraIso8601Local(caso.Texto);
        // Once both sides agree on having a value, a successful read implies an expected one, so
        // the dereference of Esperado below needs no check of its own.
        ASSERT_EQ(lido.has_value(), caso.Esperado.has_value());
        if (lido) {
            EXPECT_EQ(FormatarDataHora(*lido), FormatarDataHora(*caso.Esperado));
        }
    }
}

// Separates malformed feeds, which raise an error, from valid ones without events, which do not.
// Both leave the list empty.
TEST_F(Eventos, FormasInvalidasLevantamEEsvaziamALista) {
    // Well-formed JSON is refused too when it is neither an array nor an object with an events
    // array: a single object under events, the key "eventos", a number or a string all fail.
    for (std::string corpo :
         {"{}", R"({"events":{"id":"a"}})", R"({"eventos":[]})", "42", "\"x\"", "nao json", " [1, "}) {
        SCOPED_TRACE(corpo);
        // A stale event is planted before each read, so an empty list afterwards proves that the
        // read itself cleared it.
        FIfood.RetornoPooling.push_back(std::make_unique<TPooling>());
        // The message repeats the received text unchanged, including the leading blank of the last
        // case.
        EXPECT_EQ(MensagemDe([&] { FIfood.LerEventosPolling(corpo); }), "Polling retornou JSON invalido: " + corpo);
        EXPECT_TRUE(FIfood.RetornoPooling.empty());
    }
    // Blank text counts as an empty feed, and so does an array holding no objects, whose elements
    // are skipped one by one.
    for (std::string corpo : {"", " \r\n\t", "[]", R"({"events":[]})", "[1,null,\"x\"]"}) {
        SCOPED_TRACE(corpo);
        FIfood.RetornoPooling.push_back(std::make_unique<TPooling>());
        // MensagemDe gives an empty string when the call raises nothing, which is what is expected
        // here.
        EXPECT_EQ(MensagemDe([&] { FIfood.LerEventosPolling(corpo); }), "");
        EXPECT_TRUE(FIfood.RetornoPooling.empty());
    }
}

// Runs successive polls on one client, because what happens to the events already held depends on
// the kind of answer: a 204 or an error keeps them, a successful blank body removes them.
TEST_F(Eventos, PoolingComRespostasSucessivas) {
    FServidor.Enfileirar({.Corpo = R"([{"id":"a","code":"PLC"},{"id":"b","code":"CFM"}])"});
    TPooling* primeiro = FIfood.Pooling();
    ASSERT_NE(primeiro, nullptr);
    EXPECT_EQ(primeiro->id, "a");
    EXPECT_EQ(FServidor.Ultima().Alvo, "/events/v1.0/events:polling?categories=ALL");

    // 204: nothing new, and the previous events stay.
    FServidor.Enfileirar({.Status = 204});
    // A null result therefore does not mean that RetornoPooling is empty; a caller that walks the
    // list after it would meet the earlier events again.
    EXPECT_EQ(FIfood.Pooling(), nullptr);
    EXPECT_EQ(FIfood.RetornoPooling.size(), 2u);

    // Unlike PollingJson, Pooling raises on a failed status, with the code and the body in the
    // message, and does so before touching the list.
    FServidor.Enfileirar({.Status = 500, .Corpo = "erro"});
    EXPECT_EQ(MensagemDe([&] { FIfood.Pooling(); }), "Polling falhou. HTTP 500: erro");
    EXPECT_EQ(FIfood.RetornoPooling.size(), 2u);

    // Sent as a success with a blank body, this is a feed with no events rather than "nothing
    // new", so the list is emptied.
    FServidor.Enfileirar({.Corpo = "  "});
    EXPECT_EQ(FIfood.Pooling(), nullptr);
    EXPECT_TRUE(FIfood.RetornoPooling.empty());
}

// AcknowledgmentJson takes a bare id or JSON of several shapes and reduces it to one set: trimmed,
// without blanks, without repeats and sorted, the last two without regard to letter case.
TEST_F(Eventos, ConjuntoDeIdsDoAcknowledgment) {
    // For each argument, the id-object form that the first attempt sends.
    struct {
        const char* Nome;
        // Ids are gathered from strings, numbers, nested arrays, and the id, events and
        // acknowledgedEventIds members of an object. Other members are not searched, so "outro"
        // yields nothing, and true, null or an object in the place of an id is passed over.
        std::string Entrada;
        // The first spelling met is the one kept: "A","a","b","A" gives A and b. Numbers keep
        // their digits, as in 14.50. JSON without any id is itself taken as the id, trimmed and
        // escaped, which is why "[]" is sent as an id.
        std::string Ids;
    } casos[] = {
        {"id puro", " ev-1 ", R"([{"id":"ev-1"}])"},
        {"resposta do polling", R"([{"id":"b2","code":"PLC"},{"id":"a1","code":"CFM"}])",
         R"([{"id":"a1"},{"id":"b2"}])"},
        {"objeto com events", R"({"events":[{"id":"x"},{"id":"y"}]})", R"([{"id":"x"},{"id":"y"}])"},
        {"lista de ids", R"({"acknowledgedEventIds":["c"," b ",""],"id":"a"})",
         R"([{"id":"a"},{"id":"b"},{"id":"c"}])"},
        {"repetido", R"(["A","a","b","A"])", R"([{"id":"A"},{"id":"b"}])"},
        {"repetido em duas caixas", R"([{"id":"ev-x"},{"id":"EV-X"}])", R"([{"id":"ev-x"}])"},
        {"ordem sem caixa", R"(["b","C","a"])", R"([{"id":"a"},{"id":"b"},{"id":"C"}])"},
        {"numeros e aninhados", R"([12,[13,true,null],{"id":14.50,"outro":{"id":"nao"}}])",
         R"([{"id":"12"},{"id":"13"},{"id":"14.50"}])"},
        {"id que nao e texto", R"({"id":{"id":"nao"},"events":[{"id":"sim"}]})", R"([{"id":"sim"}])"},
        {"matriz vazia vira id", "[]", R"([{"id":"[]"}])"},
        {"json sem ids vira id", R"( {"a":1} )", R"([{"id":"{\"a\":1}"}])"},
        {"acento", R"(["\u00C9V","\u00E9v"])", R"([{"id":"\u00C9V"}])"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        FServidor.LimparRequisicoes();
        // Accepting the first attempt stops the sequence there, so the single recorded request is
        // the id-object form.
        FServidor.Enfileirar({.Status = 202});
        FIfood.AcknowledgmentJson(caso.Entrada);
        ASSERT_EQ(FServidor.Quantidade(), 1u);
        EXPECT_EQ(FServidor.Ultima().Metodo, "POST");
        EXPECT_EQ(FServidor.Ultima().Alvo, "/events/v1.0/events/acknowledgment");
        EXPECT_EQ(FServidor.Ultima().Corpo, caso.Ids);
        EXPECT_EQ(FIfood.Retorno().Codigo, 202);
    }
}

// The attempts change one thing at a time: first the id objects, then the acknowledgedEventIds
// form at the same address, then that same form at the order address. The first success ends the
// sequence.
TEST_F(Eventos, TresTentativasNaOrdem) {
    FServidor.Enfileirar({.Status = 400, .Corpo = "r1"});
    FServidor.Enfileirar({.Status = 404, .Corpo = "r2"});
    FServidor.Enfileirar({.Status = 200, .Corpo = "r3"});
    // Failures of the first two attempts are not raised when the third succeeds; Retorno then
    // describes the third answer only.
    FIfood.AcknowledgmentJson(R"(["b","a"])");
    EXPECT_EQ(Corpos(), (std::vector<std::string>{
                            R"(POST /events/v1.0/events/acknowledgment [{"id":"a"},{"id":"b"}])",
                            R"(POST /events/v1.0/events/acknowledgment {"acknowledgedEventIds":["a","b"]})",
                            R"(POST /order/v1.0/orders:acknowledgment {"acknowledgedEventIds":["a","b"]})",
                        }));
    EXPECT_EQ(FIfood.Retorno().Codigo, 200);
    EXPECT_EQ(FIfood.Retorno().Json, "r3");

    // The second form is sent only after the first failed.
    FServidor.LimparRequisicoes();
    FServidor.Enfileirar({.Status = 400});
    FServidor.Enfileirar({.Status = 204});
    FIfood.AcknowledgmentJson("a");
    EXPECT_EQ(FServidor.Quantidade(), 2u);

    // All three refused: the third answer is reported.
    FServidor.LimparRequisicoes();
    FServidor.Enfileirar({.Status = 400, .Corpo = "r1"});
    FServidor.Enfileirar({.Status = 401, .Corpo = "r2"});
    FServidor.Enfileirar({.Status = 409, .Corpo = "r3"});
    // The statuses differ on purpose, so that 409 in the message and in Retorno can only have come
    // from the last attempt.
    EXPECT_EQ(MensagemDe([&] { FIfood.AcknowledgmentJson("a"); }), "AcknowledgmentJson falhou. HTTP 409: r3");
    EXPECT_EQ(FServidor.Quantidade(), 3u);
    EXPECT_EQ(FIfood.Retorno().Codigo, 409);
    EXPECT_EQ(FIfood.Retorno().Json, "r3");
}

// With no id left after trimming, each entry point must return without a request and without
// disturbing the outcome of the previous call.
TEST_F(Eventos, NadaParaConfirmarNaoEnviaNada) {
    TVeltoIfoodRetorno marca;
    marca.Codigo = 777;
    marca.Json = marca.Mensagem = "intacto";
    // Plants a recognizable outcome; a request would replace it, so finding it intact shows that
    // none was begun.
    FIfood.SetRetorno(marca);
    std::vector<std::string> brancos = {"", "  ", "\t\r\n"};
    // The order matters: the fifth call needs an empty RetornoPooling, and the last one adds an
    // event to it. Control characters such as \x01 and \x1f count as blanks here, as the second
    // call shows.
    std::vector<std::function<void()>> chamadas = {
        [&] { FIfood.AcknowledgmentJson(""); },
        [&] { FIfood.AcknowledgmentJson(" \t\r\n\x01\x1f "); },
        [&] { FIfood.Acknowledgment(nullptr); },
        [&] { FIfood.Acknowledgment(&brancos); },
        [&] { FIfood.AcknowledgmentEvents(); },  // empty list
        [&] {
            FIfood.RetornoPooling.push_back(std::make_unique<TPooling>());
            FIfood.RetornoPooling.back()->id = "  ";
            FIfood.AcknowledgmentEvents();
        },
    };
    for (size_t i = 0; i < chamadas.size(); ++i) {
        SCOPED_TRACE(i);
        chamadas[i]();
        EXPECT_EQ(FServidor.Quantidade(), 0u);
        EXPECT_EQ(FIfood.Retorno().Codigo, 777);
        EXPECT_EQ(FIfood.Retorno().Json, "intacto");
    }
}

// The list and the event forms clean ids just as the JSON form does: " b " and "b" become one id,
// and the empty one is dropped.
TEST_F(Eventos, AcknowledgmentEAcknowledgmentEventsAparamOsIds) {
    std::vector<std::string> ids = {" b ", "", "a", "b"};
    FServidor.Enfileirar({.Status = 200});
    FIfood.Acknowledgment(&ids);
    EXPECT_EQ(FServidor.Ultima().Corpo, R"([{"id":"a"},{"id":"b"}])");

    // The event without an id stays in the list but adds nothing to the acknowledgment; the other
    // two are sent trimmed and in sorted order, not in order of arrival.
    FServidor.Enfileirar({.Corpo = R"([{"id":" e2 "},{"code":"PLC"},{"id":"e1"}])"});
    FIfood.Pooling();
    FServidor.Enfileirar({.Status = 200});
    FIfood.AcknowledgmentEvents();
    EXPECT_EQ(FServidor.Ultima().Corpo, R"([{"id":"e1"},{"id":"e2"}])");
    // Acknowledging does not mark the events.
    EXPECT_EQ(FIfood.RetornoPooling[0]->statusackenviado, "N");
}

// Each call inserts into a list that is already sorted: m, then Z after it, a in front, and B
// between a and m. Blanks are ignored, and z, b and A match entries already there. A plain byte
// comparison would instead put B and Z ahead of a.
TEST_F(Eventos, AdicionarIdEventoMantemOConjuntoOrdenado) {
    std::vector<std::string> ids;
    for (const char* id : {"m", " Z ", "a", "", "z", "B", "  ", "b", "A"}) FIfood.AdicionarIdEvento(id, ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "B", "m", "Z"}));
}

}  // namespace
