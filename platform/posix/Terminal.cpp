#include "platform/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace {

// Turns the terminal's echo off while it lives, and back to what it was when it goes.
class TSemEco {
public:
    TSemEco() {
        if (::tcgetattr(STDIN_FILENO, &FAntes) != 0) return;
        termios sem = FAntes;
        sem.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        sem.c_lflag |= ECHONL;  // the operator still sees the line end
        // TCSANOW, not TCSAFLUSH: an answer pasted before the prompt must not be thrown away.
        FAtivo = ::tcsetattr(STDIN_FILENO, TCSANOW, &sem) == 0;
    }
    ~TSemEco() {
        if (FAtivo) ::tcsetattr(STDIN_FILENO, TCSANOW, &FAntes);
    }
    TSemEco(const TSemEco&) = delete;
    TSemEco& operator=(const TSemEco&) = delete;

private:
    termios FAntes{};
    bool FAtivo = false;
};

bool Definida(const char* ANome) {
    const char* valor = std::getenv(ANome);
    return valor != nullptr && *valor != '\0';
}

}  // namespace

bool EntradaEhTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool LerLinhaEntrada(std::string& ALinha, bool AEco) {
    ALinha.clear();
    std::optional<TSemEco> semEco;
    if (!AEco && EntradaEhTerminal()) semEco.emplace();
    bool leuAlgo = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return leuAlgo;
        leuAlgo = true;
        if (c == '\n') break;
        ALinha += c;
    }
    if (!ALinha.empty() && ALinha.back() == '\r') ALinha.pop_back();
    return true;
}

bool HaSessaoDesktop() { return Definida("DISPLAY") || Definida("WAYLAND_DISPLAY"); }
