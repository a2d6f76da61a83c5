#include <cstdio>
#include <optional>

#include "platform/Terminal.h"
#include "platform/windows/Windows.h"

namespace {

HANDLE Entrada() { return ::GetStdHandle(STD_INPUT_HANDLE); }

// Turns the console's echo off while it lives, and back to what it was when it goes.
class TSemEco {
public:
    TSemEco() {
        if (!::GetConsoleMode(Entrada(), &FAntes)) return;
        FAtivo = ::SetConsoleMode(Entrada(), FAntes & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
    ~TSemEco() {
        if (!FAtivo) return;
        ::SetConsoleMode(Entrada(), FAntes);
        std::fputc('\n', stderr);  // the Enter was not shown either
    }
    TSemEco(const TSemEco&) = delete;
    TSemEco& operator=(const TSemEco&) = delete;

private:
    DWORD FAntes = 0;
    bool FAtivo = false;
};

// A console gives UTF-16 characters; one at a time, so nothing after the line end is taken.
bool LerLinhaConsole(std::string& ALinha) {
    std::wstring linha;
    bool leuAlgo = false;
    for (;;) {
        wchar_t c = 0;
        DWORD lidos = 0;
        if (!::ReadConsoleW(Entrada(), &c, 1, &lidos, nullptr) || lidos == 0) break;
        leuAlgo = true;
        if (c == L'\n') break;
        linha += c;
    }
    if (!linha.empty() && linha.back() == L'\r') linha.pop_back();
    ALinha = velto_win::Utf8(linha);
    return leuAlgo;
}

// A pipe or a file gives bytes (UTF-8 from another program); one at a time, as on a console.
bool LerLinhaArquivo(std::string& ALinha) {
    bool leuAlgo = false;
    for (;;) {
        char c = 0;
        DWORD lidos = 0;
        if (!::ReadFile(Entrada(), &c, 1, &lidos, nullptr) || lidos == 0) break;
        leuAlgo = true;
        if (c == '\n') break;
        ALinha += c;
    }
    if (!ALinha.empty() && ALinha.back() == '\r') ALinha.pop_back();
    return leuAlgo;
}

}  // namespace

bool EntradaEhTerminal() {
    DWORD modo = 0;
    return ::GetConsoleMode(Entrada(), &modo) != 0;
}

bool LerLinhaEntrada(std::string& ALinha, bool AEco) {
    ALinha.clear();
    if (!EntradaEhTerminal()) return LerLinhaArquivo(ALinha);
    std::optional<TSemEco> semEco;
    if (!AEco) semEco.emplace();
    return LerLinhaConsole(ALinha);
}

bool HaSessaoDesktop() { return velto_win::AreaDeTrabalhoVisivel(); }
