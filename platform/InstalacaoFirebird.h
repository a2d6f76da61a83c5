// Where this machine's Firebird server is installed, as its installer registered it: the folder
// whose client library the service loads when none is beside the executable. Thread-safe.
#pragma once

#include <optional>
#include <string>

// Windows: the value DefaultInstance of HKLM\SOFTWARE\Firebird Project\Firebird Server\Instances
// (the 64-bit view), without a trailing separator; nothing when there is no such value or it is
// empty. Linux: always nothing (the client comes from the system's library folders).
std::optional<std::string> PastaInstalacaoFirebird();
