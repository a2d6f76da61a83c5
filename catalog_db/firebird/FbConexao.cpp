#include "catalog_db/firebird/FbConexao.h"

#include <filesystem>
#include <system_error>

#include "base/Caminho.h"
#include "base/Texto.h"
#include "catalog_db/firebird/FbConexaoImpl.h"
#include "catalog_db/firebird/FbErros.h"
#include "catalog_db/firebird/FbStatus.h"
#include "catalog_db/firebird/FbUnidadeTrabalhoImpl.h"
#include "platform/BibliotecaDinamica.h"
#include "platform/InstalacaoFirebird.h"
#include "platform/PastaExecutavel.h"

namespace {

// Character sets whose bytes are UTF-8 already, or carry no text meaning: passed through.
bool ConjuntoSemConversao(const std::string& AConjunto) {
    std::string c = Maiusculas(Trim(AConjunto));
    return c.empty() || c == "UTF8" || c == "UNICODE_FSS" || c == "NONE" || c == "OCTETS";
}

}  // namespace

void TFbConexao::TImpl::Descartar(bool AEncerradoPeloServidor) noexcept {
    if (Unidade != nullptr) Unidade->Abandonar(AEncerradoPeloServidor);
    if (Anexo != nullptr && !AEncerradoPeloServidor) Anexo->release();
    Anexo = nullptr;
}

void TFbConexao::TImpl::Desanexar() noexcept {
    if (Unidade != nullptr) Unidade->Soltar();
    if (Anexo == nullptr) return;
    if (!TentarFb(*Biblioteca, [&](Firebird::CheckStatusWrapper* s) { Anexo->detach(s); })) Anexo->release();
    Anexo = nullptr;
}

TFbConexao::TFbConexao(TFbParametrosConexao AParametros)
    : FParametros(std::move(AParametros)), FImpl(std::make_unique<TImpl>()) {}

TFbConexao::~TFbConexao() { Desconectar(); }

std::string TFbConexao::ResolverVendorLib(const TFbParametrosConexao& AParametros) {
    return ResolverVendorLib(AParametros, PastaInstalacaoFirebird());
}

std::string TFbConexao::ResolverVendorLib(const TFbParametrosConexao& AParametros,
                                          const std::optional<std::string>& APastaFirebird) {
    const std::string sistema = NomeBibliotecaClienteFirebird();
    const std::string nome = AParametros.VendorLib.empty() ? sistema : AParametros.VendorLib;
    std::string pasta = AParametros.PastaExecutavel;
    if (pasta.empty()) {
        try {
            pasta = PastaDoExecutavel();
        } catch (const std::exception&) {
            pasta.clear();  // no folder to look in
        }
    }
    // Both are UTF-8: an install folder with accents must not go through the ANSI code page.
    const auto em = [&](const std::string& APasta) { return CaminhoDeUtf8(APasta) / CaminhoDeUtf8(nome); };
    if (EhCaminhoDeArquivo(nome)) {
        // A relative path would be taken from the current folder, which whoever starts the
        // program chooses: it is taken from the executable's folder instead.
        if (CaminhoDeUtf8(nome).is_absolute() || pasta.empty()) return nome;
        return Utf8DeCaminho(em(pasta));
    }
    for (const std::string& lugar : {pasta, APastaFirebird.value_or(std::string())}) {
        if (lugar.empty()) continue;
        std::error_code erro;
        if (std::filesystem::is_regular_file(em(lugar), erro)) return Utf8DeCaminho(em(lugar));
    }
    if (ClienteDoSistemaPorNome() || pasta.empty()) return sistema;
    // Windows: a bare name would be searched for. The executable folder's path fails to load with
    // that path in its message, which says where to put the file.
    return Utf8DeCaminho(em(pasta));
}

void TFbConexao::Conectar() {
    if (FImpl->Anexo != nullptr) return;
    TFbBiblioteca& biblioteca = CarregarBibliotecaFb(ResolverVendorLib(FParametros));
    FImpl->Biblioteca = &biblioteca;
    FImpl->Latin1 = !ConjuntoSemConversao(FParametros.CharacterSet);

    // Always through the network layer: a bare path could open the file embedded and lock the
    // server out of it.
    std::string servidor = Trim(FParametros.Server).empty() ? std::string("localhost") : Trim(FParametros.Server);
    std::string endereco = servidor + "/" + std::to_string(FParametros.Port) + ":" + FParametros.Database;
    FImpl->Anexo = ChamarFb(biblioteca, FImpl->Latin1, [&](Firebird::ThrowStatusWrapper* s) {
        Firebird::IXpbBuilder* dpb = biblioteca.Util->getXpbBuilder(s, Firebird::IXpbBuilder::DPB, nullptr, 0);
        struct TDescarte {
            Firebird::IXpbBuilder* B;
            ~TDescarte() { B->dispose(); }
        } descarte{dpb};
        // The path is UTF-8 (the ini reader's text): said so, or a Windows client would read it
        // in the ANSI code page and miss a folder with accents.
        dpb->insertTag(s, isc_dpb_utf8_filename);
        dpb->insertString(s, isc_dpb_user_name, FParametros.UserName.c_str());
        dpb->insertString(s, isc_dpb_password, FParametros.Password.c_str());
        if (!Trim(FParametros.CharacterSet).empty())
            dpb->insertString(s, isc_dpb_lc_ctype, Trim(FParametros.CharacterSet).c_str());
        if (!FParametros.NomeProcesso.empty())
            dpb->insertString(s, isc_dpb_process_name, FParametros.NomeProcesso.c_str());
        return biblioteca.Provedor->attachDatabase(s, endereco.c_str(), dpb->getBufferLength(s), dpb->getBuffer(s));
    });
}

void TFbConexao::Desconectar() {
    if (FImpl) FImpl->Desanexar();
}

bool TFbConexao::Conectado() const { return FImpl->Anexo != nullptr; }
