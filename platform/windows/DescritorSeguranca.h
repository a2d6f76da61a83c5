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

// The accounts trusted with the program and its lock: SYSTEM, Administrators, TrustedInstaller
// and, when this process is an administrator's, its own account and default owner (what it
// creates is its own; under Wine every file is that account's).
std::vector<TSid> ContasAdministradoras();

// Rights over a file or folder that let its holder change what the service runs: write data,
// append (or add a folder), delete, delete a child, change the access list or the owner, and the
// generic rights that include them.
constexpr ACCESS_MASK DireitosDeAlterar = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                          WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Who besides AConfiaveis is the owner of ADescritor or is granted any of ADireitos by its access
// list, in words ("dono BUILTIN\Users (S-1-5-32-545), Everyone (S-1-1-0): gravar"); empty when
// nobody. No access list grants everything to everyone. An entry that only passes to what is
// created inside (inherit-only) counts, because the files made there will have it, except for
// CREATOR OWNER, which becomes whoever creates them. Deny entries are not weighed.
std::string QuemAlemDosAdministradores(PSECURITY_DESCRIPTOR ADescritor, ACCESS_MASK ADireitos,
                                       const std::vector<TSid>& AConfiaveis);

}  // namespace velto_win
