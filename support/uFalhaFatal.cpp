/*
 * Turns an error that reaches std::terminate into one logged line, then ends the process.
 */
#include "support/uFalhaFatal.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "base/Erros.h"
#include "platform/LogDoSistema.h"
#include "support/uCatalogoLog.h"

namespace {

std::string DescreverFalhaCorrente() {
    // Null when std::terminate was called directly or a joinable std::thread was destroyed.
    const std::exception_ptr excecao = std::current_exception();
    if (!excecao) return "std::terminate sem excecao em curso";
    try {
        std::rethrow_exception(excecao);
    } catch (const std::exception& e) {
        return DescreverErro(e);
    } catch (...) {
        return "excecao de tipo desconhecido";
    }
}

[[noreturn]] void RegistrarEAbortar() noexcept {
    try {
        const std::string linha = "Erro fatal: " + DescreverFalhaCorrente();
        GravarLog(linha);
        RegistrarFalhaNoLogDoSistema("srvveltoifood: " + linha);
    } catch (...) {
    }
    // Reached even if building the line throws: a terminate handler must not return.
    std::abort();
}

}  // namespace

void InstalarRegistroDeFalhaFatal() { std::set_terminate(RegistrarEAbortar); }
