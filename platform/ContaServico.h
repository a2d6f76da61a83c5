// The account the service runs as and what the store should change about the files it guards.
// Linux: the system user "srvveltoifood" (the systemd unit's User= and Group=, made by the package
// or by -INSTALL). The ini files are root's, readable by that group (mode 0640: corvana.ini holds
// the database password); the machine key is that user's alone (0600). Windows: LocalSystem; the
// installer's access lists protect the folder, so nothing is reported there.
// Thread-safe: reads the file system and the user database only.
#pragma once

#include <string>
#include <vector>

constexpr const char* NomeContaServico = "srvveltoifood";

// One line per file in APastaPrograma (the ini files) or the machine key whose owner or mode lets
// others read a secret or keeps the service out, each naming the file and the exact command that
// puts it right; empty when everything is as it should be (or a file does not exist).
std::vector<std::string> AvisosPermissoes(const std::string& APastaPrograma);
