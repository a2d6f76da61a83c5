// Reading an object's owner and access list: who besides the administrators could change a file
// or hold a kernel object. Shared by the program folder's check and the instance lock. Internal to
// platform/windows. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/windows/Windows.h"

namespace velto_win {

using TSid = std::vector<BYTE>;

TSid SidConhecido(WELL_KNOWN_SID_TYPE ATipo);
// "BUILTIN\Users (S-1-5-32-545)"; the SID alone when the system has no name for it.
std::string NomeConta(PSID ASid);

// The accounts trusted with the program and its lock: SYSTEM, Administrators and TrustedInstaller.
// With SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO=1 in the environment (the tests under Wine, where every
// file is the one user's), also this process's account and default owner when it is an
// administrator's; never otherwise, since that account's unelevated processes share its rights.
std::vector<TSid> ContasAdministradoras();

// Rights over a file or folder that let its holder change what the service runs: write data,
// append (or add a folder), delete, delete a child, change the access list or the owner, and the
// generic rights that include them.
constexpr ACCESS_MASK DireitosDeAlterar = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                          WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Rights over a folder above the program's that let their holder move the program's folder away
// and put another in its place: delete or rename it, change its access list or owner, or delete
// (rename) what it holds.
constexpr ACCESS_MASK DireitosSobreAncestral = DELETE | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_ALL;

// Who besides AConfiaveis is the owner of ADescritor or is granted any of ADireitos by its access
// list, in words ("dono BUILTIN\Users (S-1-5-32-545), Everyone (S-1-1-0): gravar"); empty when
// nobody. No access list grants everything to everyone. An entry that only passes to what is
// created inside (inherit-only) counts when AContarHeranca, because the files made there will have
// it, except for CREATOR OWNER, which becomes whoever creates them; a folder above the program's
// is weighed without them (its children are weighed on their own). Deny entries are not weighed.
std::string QuemAlemDosAdministradores(PSECURITY_DESCRIPTOR ADescritor, ACCESS_MASK ADireitos,
                                       const std::vector<TSid>& AConfiaveis, bool AContarHeranca = true);

}  // namespace velto_win
