// The iFood simulator (tools/ifood_simulator) run as a child process for end-to-end tests: started
// with the given arguments on an ephemeral 127.0.0.1 port, stopped (SIGTERM, then SIGKILL) when
// the object goes, and killed by the kernel if the test process dies first. Its request log goes
// to a temporary file that Log() reads. One object per child; not thread-safe.
//
//   TSimuladorIfoodProcesso sim({"--client-id", "cid", "--client-secret", "sec"});
//   httplib::Client cliente = sim.Cliente();
//   cliente.Post("/_admin/settings?catalogSize=100", "", "text/plain");
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

class TSimuladorIfoodProcesso {
public:
    // Raises std::runtime_error when the program cannot be started or prints no "PORT n" line.
    explicit TSimuladorIfoodProcesso(const std::vector<std::string>& AArgumentos);
    ~TSimuladorIfoodProcesso();
    TSimuladorIfoodProcesso(const TSimuladorIfoodProcesso&) = delete;
    TSimuladorIfoodProcesso& operator=(const TSimuladorIfoodProcesso&) = delete;

    int Porta() const { return FPorta; }
    std::string Url() const;  // "http://127.0.0.1:<port>"
    httplib::Client Cliente() const;
    std::string Log() const;  // what the simulator wrote on stderr so far

    // Sends SIGTERM and waits; the exit status as waitpid gives it (-1 when it had to be killed).
    int Parar();

    static std::string Programa();  // the built simulator's path
    // Runs the simulator to its end with these arguments (for command-line checks): the exit code,
    // and what it wrote on stdout and stderr.
    struct TSaida {
        int Codigo = -1;
        std::string Stdout, Stderr;
    };
    static TSaida Executar(const std::vector<std::string>& AArgumentos);

private:
    int FPid = -1;
    int FPorta = 0;
    std::string FArquivoLog;
};
