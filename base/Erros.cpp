/*
 * Builds the text of operating-system errors and names caught exceptions, asking the program's own
 * classes through a virtual call and demangling the C++ type name of the others.
 */
#include "base/Erros.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

EOSError::EOSError(int ACodigo, const std::string& AOperacao)
    : Exception("Erro do sistema operacional " + std::to_string(ACodigo) + " em " + AOperacao + ": " +
                std::strerror(ACodigo)),
      FCodigo(ACodigo) {}

std::string NomeClasseErro(const std::exception& E) {
    if (auto* proprio = dynamic_cast<const Exception*>(&E)) return proprio->ClassName();
    const char* mangled = typeid(E).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the pointer must release it with
    // std::free.
    std::unique_ptr<char, void (*)(void*)> nome(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && nome ? std::string(nome.get()) : std::string(mangled);
}

std::string DescreverErro(const std::exception& E) { return NomeClasseErro(E) + ": " + E.what(); }
