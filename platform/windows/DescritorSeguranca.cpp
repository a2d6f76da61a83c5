/*
 * Works out from a security descriptor which accounts outside a trusted list own an object or hold
 * given rights over it, and puts the answer in words. The trusted list is built first, as SIDs
 * copied into byte vectors, and passed in by the caller. The owner and then each allow entry are
 * compared with it, and whoever is not there is named together with the rights held. An empty text
 * means nobody was found.
 */
#include "platform/windows/DescritorSeguranca.h"

#include <sddl.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace velto_win {

namespace {

// TrustedInstaller's service SID: the owner of Windows' own files; it has no well-known type.
constexpr wchar_t SidTrustedInstaller[] = L"S-1-5-80-956008885-3425701886-2104582987-2360150360-2410567326";

TSid Copia(PSID ASid) {
    // A SID's length varies with its parts: S-1-5-18 takes 12 bytes, S-1-5-32-544 takes 16. The
    // copy outlives the buffer ASid points into.
    const BYTE* bytes = static_cast<const BYTE*>(ASid);
    return TSid(bytes, bytes + ::GetLengthSid(ASid));
}

bool Contem(const std::vector<TSid>& ALista, PSID ASid) {
    for (const auto& sid : ALista)
        if (::EqualSid(const_cast<BYTE*>(sid.data()), ASid)) return true;
    return false;
}

// The rights of AMascara that change an object, in words; the whole mask, so that full control
// is named as such.
std::string TextoDireitos(ACCESS_MASK AMascara) {
    // FILE_ALL_ACCESS is compared whole because it is many bits together; a plain non-zero test
    // would call a single right full control.
    if ((AMascara & GENERIC_ALL) != 0 || (AMascara & FILE_ALL_ACCESS) == FILE_ALL_ACCESS) return "controle total";
    const struct {
        ACCESS_MASK Bits;
        const char* Texto;
    } nomes[] = {
        {FILE_WRITE_DATA | GENERIC_WRITE, "gravar"}, {FILE_APPEND_DATA, "acrescentar"},  {DELETE, "apagar"},
        {FILE_DELETE_CHILD, "apagar o que contem"},  {WRITE_DAC, "mudar as permissoes"}, {WRITE_OWNER, "mudar o dono"}};
    std::string texto;
    // FILE_WRITE_DATA with DELETE gives "gravar, apagar"; a mask with none of these bits falls
    // back to "acesso".
    for (const auto& n : nomes)
        if ((AMascara & n.Bits) != 0) texto += (texto.empty() ? "" : ", ") + std::string(n.Texto);
    return texto.empty() ? "acesso" : texto;
}

}  // namespace

TSid SidConhecido(WELL_KNOWN_SID_TYPE ATipo) {
    TSid sid(SECURITY_MAX_SID_SIZE);
    DWORD tamanho = SECURITY_MAX_SID_SIZE;
    if (!::CreateWellKnownSid(ATipo, nullptr, sid.data(), &tamanho)) FalhaWindows(::GetLastError(), "montar um SID");
    // The buffer starts at the largest size a SID can have; the call leaves the real length in
    // tamanho.
    sid.resize(tamanho);
    return sid;
}

std::string NomeConta(PSID ASid) {
    std::string texto;
    wchar_t* sddl = nullptr;
    if (::ConvertSidToStringSidW(ASid, &sddl)) {
        // The system allocates the string; the guard frees it even if Utf8 throws.
        std::unique_ptr<void, TLiberarLocal> liberar(sddl);
        texto = Utf8(sddl);
    }
    wchar_t nome[256], dominio[256];
    DWORD tamanhoNome = 256, tamanhoDominio = 256;
    SID_NAME_USE uso{};
    // An account that cannot be looked up, such as a deleted one, is still reported by its SID.
    if (!::LookupAccountSidW(nullptr, ASid, nome, &tamanhoNome, dominio, &tamanhoDominio, &uso)) return texto;
    // An account without a domain gets no leading backslash, as in "Everyone (S-1-1-0)".
    const std::string conta = (*dominio ? Utf8(dominio) + "\\" : std::string()) + Utf8(nome);
    return texto.empty() ? conta : conta + " (" + texto + ")";
}

std::vector<TSid> ContasAdministradoras() {
    std::vector<TSid> contas{SidConhecido(WinLocalSystemSid), SidConhecido(WinBuiltinAdministratorsSid)};
    PSID instalador = nullptr;
    if (::ConvertStringSidToSidW(SidTrustedInstaller, &instalador)) {
        std::unique_ptr<void, TLiberarLocal> liberar(instalador);
        contas.push_back(Copia(instalador));
    }
    // The account running the check is not trusted for being an administrator: its unelevated
    // processes hold its owner rights too (they may rewrite the access list of what it owns).
    // Under Wine every file is the one user's, so the tests say so with this switch.
    const char* teste = std::getenv("SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO");
    if (teste == nullptr || std::string_view(teste) != "1") return contas;
    BOOL administrador = FALSE;
    TSid administradores = SidConhecido(WinBuiltinAdministratorsSid);
    // Membership counts only when the group is enabled in the token, so an administrator's
    // unelevated process stops here with the three fixed accounts at most.
    if (!::CheckTokenMembership(nullptr, administradores.data(), &administrador) || !administrador) return contas;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return contas;
    THandle dono(token);
    // The two can differ: an elevated process may have Administrators as its default owner,
    // already listed, hence the duplicate test below.
    for (TOKEN_INFORMATION_CLASS classe : {TokenUser, TokenOwner}) {
        DWORD tamanho = 0;
        ::GetTokenInformation(token, classe, nullptr, 0, &tamanho);
        // The first call only asks for the size; the second fills the buffer. A class that fails
        // is skipped and the other still tried.
        std::vector<BYTE> dados(tamanho);
        if (tamanho == 0 || !::GetTokenInformation(token, classe, dados.data(), tamanho, &tamanho)) continue;
        // TOKEN_USER and TOKEN_OWNER both open with the SID's address.
        PSID sid = classe == TokenUser ? reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(dados.data())->Owner;
        if (!Contem(contas, sid)) contas.push_back(Copia(sid));
    }
    return contas;
}

std::string QuemAlemDosAdministradores(PSECURITY_DESCRIPTOR ADescritor, ACCESS_MASK ADireitos,
                                       const std::vector<TSid>& AConfiaveis, bool AContarHeranca) {
    std::string quem;
    const auto juntar = [&](const std::string& ATexto) { quem += (quem.empty() ? "" : ", ") + ATexto; };
    PSID dono = nullptr;
    BOOL padrao = FALSE;
    if (!::GetSecurityDescriptorOwner(ADescritor, &dono, &padrao) || dono == nullptr)
        juntar("sem dono");
    else if (!Contem(AConfiaveis, dono))
        juntar("dono " + NomeConta(dono));

    BOOL presente = FALSE;
    PACL lista = nullptr;
    // A missing or null list ends the search, having no entries to walk. A list that is present
    // but empty grants nothing, so it adds nothing.
    if (!::GetSecurityDescriptorDacl(ADescritor, &presente, &lista, &padrao) || !presente || lista == nullptr) {
        juntar("sem lista de acesso: todos podem tudo");
        return quem;
    }
    const TSid criador = SidConhecido(WinCreatorOwnerSid);
    for (DWORD i = 0; i < lista->AceCount; ++i) {
        void* entrada = nullptr;
        if (!::GetAce(lista, i, &entrada)) continue;
        const auto* cabecalho = static_cast<const ACE_HEADER*>(entrada);
        // A callback entry has the plain allow entry's layout.
        if (cabecalho->AceType != ACCESS_ALLOWED_ACE_TYPE && cabecalho->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue;
        auto* permissao = static_cast<ACCESS_ALLOWED_ACE*>(entrada);
        // The bits are compared as stored, without mapping generic rights to specific ones, so
        // ADireitos must name the generic rights that matter too.
        const ACCESS_MASK direitos = permissao->Mask & ADireitos;
        PSID sid = &permissao->SidStart;
        if (direitos == 0 || Contem(AConfiaveis, sid)) continue;
        // An inherit-only entry gives no right over this object itself, only over what is created
        // inside it.
        if ((cabecalho->AceFlags & INHERIT_ONLY_ACE) != 0 && !AContarHeranca) continue;
        if ((cabecalho->AceFlags & INHERIT_ONLY_ACE) != 0 && ::EqualSid(const_cast<BYTE*>(criador.data()), sid))
            continue;
        // The text describes the entry's whole mask, not just the rights asked about: asked for
        // DELETE, an entry that also grants FILE_WRITE_DATA reads "gravar, apagar".
        juntar(NomeConta(sid) + ": " + TextoDireitos(permissao->Mask) +
               ((cabecalho->AceFlags & INHERIT_ONLY_ACE) != 0 ? " no que for criado ali" : ""));
    }
    return quem;
}

}  // namespace velto_win
