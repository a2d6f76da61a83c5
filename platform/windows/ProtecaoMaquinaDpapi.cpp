// Machine-scope DPAPI: CryptProtectData with CRYPTPROTECT_LOCAL_MACHINE, so any process of this
// computer (the store's configuration program among them) opens what the service protects, and
// the reverse. No entropy and no prompt. The description travels inside the blob; DPAPI does not
// check it on opening, so it is asked for no description back.
// windows.h first: the header below builds on its types.
// clang-format off
#include "platform/windows/Windows.h"
#include <dpapi.h>
// clang-format on

#include <climits>

#include "platform/ProtecaoMaquina.h"

namespace {

DATA_BLOB Entrada(const unsigned char* ADados, size_t ATamanho) {
    if (ATamanho > ULONG_MAX) throw EProtecaoMaquina(ERROR_INVALID_PARAMETER, "Dados grandes demais para proteger");
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(ATamanho);
    blob.pbData = const_cast<BYTE*>(ADados);
    return blob;
}

[[noreturn]] void Falha(DWORD ACodigo, const char* AOperacao) {
    throw EProtecaoMaquina(static_cast<int>(ACodigo),
                           std::string(AOperacao) + ": erro do Windows " + std::to_string(ACodigo));
}

TBytesSeguros Copiar(const velto_win::TLocalMemoria& ASaida) {
    return TBytesSeguros(ASaida.Dados, ASaida.Dados + ASaida.Tamanho);
}

}  // namespace

std::string CaminhoChaveMaquina() { return "DPAPI (chave da maquina)"; }

TBytesSeguros ProtegerComChaveMaquina(const unsigned char* ADados, size_t ATamanho, std::string_view ADescricao) {
    DATA_BLOB entrada = Entrada(ADados, ATamanho);
    std::wstring descricao;
    try {
        descricao = velto_win::Utf16(ADescricao);
    } catch (const std::exception&) {
        throw EProtecaoMaquina(ERROR_NO_UNICODE_TRANSLATION, "Descricao da credencial fora de UTF-8");
    }
    DATA_BLOB saida{};
    const BOOL ok = ::CryptProtectData(&entrada, descricao.c_str(), nullptr, nullptr, nullptr,
                                       CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &saida);
    const DWORD erro = ::GetLastError();
    velto_win::TLocalMemoria guarda;
    guarda.Dados = saida.pbData;
    guarda.Tamanho = saida.cbData;
    if (!ok) Falha(erro, "CryptProtectData");
    return Copiar(guarda);
}

TBytesSeguros DesprotegerComChaveMaquina(const unsigned char* ABlob, size_t ATamanho, std::string_view) {
    DATA_BLOB entrada = Entrada(ABlob, ATamanho);
    DATA_BLOB saida{};
    const BOOL ok =
        ::CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida);
    const DWORD erro = ::GetLastError();
    velto_win::TLocalMemoria guarda;
    guarda.Dados = saida.pbData;
    guarda.Tamanho = saida.cbData;
    if (!ok) Falha(erro, "CryptUnprotectData");
    return Copiar(guarda);
}
