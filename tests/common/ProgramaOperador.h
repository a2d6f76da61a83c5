// A program run as an operator runs it from a shell, for the tests of the operator's commands:
// its standard input a pipe the test writes to, its standard output and error read back while it
// runs, so a test can answer a question once the program has asked it. The environment is the
// test's, with AAmbiente's "NAME=value" entries replacing (or adding) those names. The program is
// killed if it still runs when the object goes. Single-threaded.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class TExecucaoPrograma {
public:
    TExecucaoPrograma(const std::string& APrograma, const std::vector<std::string>& AArgumentos,
                      const std::vector<std::string>& AAmbiente = {});
    ~TExecucaoPrograma();
    TExecucaoPrograma(const TExecucaoPrograma&) = delete;
    TExecucaoPrograma& operator=(const TExecucaoPrograma&) = delete;

    // Writes to the program's standard input.
    void Escrever(const std::string& ATexto);
    // True once standard output holds ATexto; false when the program ended or ALimite passed first.
    bool AguardarSaida(const std::string& ATexto, std::chrono::milliseconds ALimite = std::chrono::seconds(60));
    // Closes standard input and waits for the end: the exit code, -1 when a signal ended it (or it
    // was killed after ALimite).
    int Terminar(std::chrono::milliseconds ALimite = std::chrono::seconds(60));

    const std::string& Saida() const { return FSaida; }
    const std::string& Erro() const { return FErro; }

private:
    // Reads what the program wrote, waiting up to AEspera for something to arrive.
    void Ler(std::chrono::milliseconds AEspera);
    void FecharEntrada();

    int FPid = -1;
    int FEntrada = -1, FFdSaida = -1, FFdErro = -1;
    bool FTerminado = false;
    int FCodigo = -1;
    std::string FSaida, FErro;
};

// Runs the program to its end with AEntrada on its standard input.
struct TResultadoPrograma {
    int Codigo = -1;
    std::string Saida, Erro;
};
TResultadoPrograma RodarPrograma(const std::string& APrograma, const std::vector<std::string>& AArgumentos,
                                 const std::vector<std::string>& AAmbiente = {}, const std::string& AEntrada = "");
