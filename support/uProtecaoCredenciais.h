// The stored form of the iFood client secret: "DPAPI:v1:" and the machine-protected blob in
// Base64 with CR LF after every 76 characters (platform/ProtecaoMaquina.h). A plain value, as
// older installations stored it, still reads back unchanged. Stateless; thread-safe.
#pragma once

#include <string>

#include "base/Erros.h"

// Every failure of the credential functions.
class EProtecaoCredenciais : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EProtecaoCredenciais"; }
};

// True when the trimmed text begins with "DPAPI:v1:", in any letter case.
bool CredencialProtegida(const std::string& AValor);

// The stored form of the trimmed secret: "" for a blank input, the trimmed input itself when
// it is protected already (never twice). Raises EProtecaoCredenciais when protection fails.
std::string ProtegerCredencial(const std::string& ASegredo);

// The plain secret of a stored value; a blank or plain value comes back trimmed. Raises
// EProtecaoCredenciais when a protected value is damaged, empty or from another machine.
std::string DesprotegerCredencial(const std::string& AValor);
