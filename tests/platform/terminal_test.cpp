// Answers read from the console: on a terminal, a secret's line is not echoed and the echo comes
// back afterwards; through a pipe, lines are read one at a time without taking more than asked.
#include "platform/Terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Standard input replaced by AFd while the object lives.
class TEntradaTrocada {
public:
    explicit TEntradaTrocada(int AFd) : FOriginal(::dup(STDIN_FILENO)) { ::dup2(AFd, STDIN_FILENO); }
    ~TEntradaTrocada() {
        ::dup2(FOriginal, STDIN_FILENO);
        ::close(FOriginal);
    }

private:
    int FOriginal;
};

// What the terminal sent back to its master side so far.
std::string Ecoado(int AMestre) {
    std::string eco;
    char buffer[256];
    pollfd espera{AMestre, POLLIN, 0};
    while (::poll(&espera, 1, 200) > 0) {
        const ssize_t n = ::read(AMestre, buffer, sizeof buffer);
        if (n <= 0) break;
        eco.append(buffer, static_cast<size_t>(n));
    }
    return eco;
}

}  // namespace

TEST(Terminal, SegredoNaoEcoaEOEcoVoltaDepois) {
    const int mestre = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(mestre, 0);
    ASSERT_EQ(::grantpt(mestre), 0);
    ASSERT_EQ(::unlockpt(mestre), 0);
    const int escravo = ::open(::ptsname(mestre), O_RDWR | O_NOCTTY);
    ASSERT_GE(escravo, 0);
    {
        TEntradaTrocada entrada(escravo);
        EXPECT_TRUE(EntradaEhTerminal());

        // Typed once the prompt has turned the echo off, as a person types after the question.
        std::string linha;
        bool leu = false;
        std::thread leitor([&] { leu = LerLinhaEntrada(linha, false); });
        termios modo{};
        for (int i = 0; i < 500; ++i) {
            // No ASSERT while the reader runs: leaving with it joinable would end the process.
            if (::tcgetattr(escravo, &modo) != 0 || !(modo.c_lflag & ECHO)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(modo.c_lflag & ECHO);
        EXPECT_EQ(::write(mestre, "s3gr3do\n", 8), 8);
        leitor.join();
        ASSERT_TRUE(leu);
        EXPECT_EQ(linha, "s3gr3do");
        const std::string eco = Ecoado(mestre);
        EXPECT_EQ(eco.find("s3gr3do"), std::string::npos) << eco;

        ASSERT_EQ(::tcgetattr(escravo, &modo), 0);
        EXPECT_TRUE(modo.c_lflag & ECHO);

        // An ordinary answer is echoed as typed.
        ASSERT_EQ(::write(mestre, "cid\n", 4), 4);
        ASSERT_TRUE(LerLinhaEntrada(linha));
        EXPECT_EQ(linha, "cid");
        EXPECT_NE(Ecoado(mestre).find("cid"), std::string::npos);
    }
    ::close(escravo);
    ::close(mestre);
}

TEST(Terminal, PipeEntregaUmaLinhaPorVezAteOFim) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string texto = "um\r\ndois\n\ntres";
    ASSERT_EQ(::write(fds[1], texto.data(), texto.size()), static_cast<ssize_t>(texto.size()));
    ::close(fds[1]);
    {
        TEntradaTrocada entrada(fds[0]);
        EXPECT_FALSE(EntradaEhTerminal());
        std::string linha;
        for (const char* esperada : {"um", "dois", "", "tres"}) {
            ASSERT_TRUE(LerLinhaEntrada(linha, false)) << esperada;
            EXPECT_EQ(linha, esperada);
        }
        EXPECT_FALSE(LerLinhaEntrada(linha));
    }
    ::close(fds[0]);
}
