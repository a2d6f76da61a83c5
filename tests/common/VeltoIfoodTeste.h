// TVeltoIfood with its shared protected routines opened up, for tests only.
#pragma once

#include "ifood_client/VeltoIfood.h"

// Republishes inherited members with using-declarations, so a test that creates this type can call
// them directly and runs the base class's own code, with nothing overridden or added. Each
// declaration brings in every overload of its name, and renaming or removing one in the base stops
// this header from compiling.
class TVeltoIfoodTeste : public TVeltoIfood {
public:
    using TVeltoIfood::AccessTokenAtual;
    using TVeltoIfood::AdicionarIdEvento;
    using TVeltoIfood::ApiBaseURL;
    using TVeltoIfood::AuthBaseURL;
    using TVeltoIfood::ColetarIdsEvento;
    using TVeltoIfood::CurrToJsonNumber;
    using TVeltoIfood::DefinirRetorno;
    using TVeltoIfood::ExecutarRequisicao;
    using TVeltoIfood::GarantirToken;
    using TVeltoIfood::JsonArr;
    using TVeltoIfood::JsonCurr;
    using TVeltoIfood::JsonObj;
    using TVeltoIfood::JsonStr;
    using TVeltoIfood::LerCatalogos;
    using TVeltoIfood::LerEventosPolling;
    using TVeltoIfood::LerPedido;
    using TVeltoIfood::LerProdutos;
    using TVeltoIfood::LerRetornoToken;
    using TVeltoIfood::LimparLista;
    using TVeltoIfood::MontarFormulario;
    using TVeltoIfood::ParseJson;
    using TVeltoIfood::TokenValido;
    using TVeltoIfood::UrlEncode;
    using TVeltoIfood::ValidarCredenciais;
    using TVeltoIfood::ValidarHttp;
};
