// The operator's commands: switches of the service executable for bringing a store into service
// and looking after it. Each reads the same two ini files and connects to the database as the
// worker does, but none starts the worker or takes the single-instance lock, so they run beside a
// running service.
//   -STATUS [-JSON]          the queue, the volume window, the 429 block, the last cycle, the token
//   -REENFILEIRAR [SKU ...]  queue the given-up rows of these products again (all when none named)
//   -AUTORIZAR [-CLIENTE]    the store's first authorisation (or client credentials), saved in
//                            IFOOD_CONFIG for the worker
//   -HELP (-H, -?, /?, --help)  the usage text
// Switches take "-" or "/" and any letter case, as INSTALL does. A switch the program does not
// know is an error with the usage text, never a reason to run the service.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct TComandoOperador {
    enum class TTipo { Nenhum, Status, Reenfileirar, Autorizar, Ajuda };
    TTipo Tipo = TTipo::Nenhum;
    bool Json = false;              // -STATUS -JSON
    bool Cliente = false;           // -AUTORIZAR -CLIENTE
    std::vector<std::string> Skus;  // -REENFILEIRAR's products, as given
    std::string ErroUso;            // not empty: the arguments cannot be run, and why
    bool MostrarUso = false;        // the usage text goes after ErroUso
};

// Exit codes beyond 0 (success) and 1 (failure).
inline constexpr int SaidaStatusSemBanco = 2;  // -STATUS could not read the database
inline constexpr int SaidaUsoInvalido = 64;    // the arguments make no command

// The operator's command the arguments name; TTipo::Nenhum when they name none (the program then
// runs as before: INSTALL, UNINSTALL or the service process). A request for help wins over
// everything else on the line.
TComandoOperador LerComandoOperador(int argc, char** argv);

// Runs the command: its report on ASaida, one line on AErro for a failure. Returns the exit code.
// APasta: the folder of the ini files (and of a bare client library name); empty: the
// executable's.
int ExecutarComandoOperador(const TComandoOperador& AComando, std::ostream& ASaida, std::ostream& AErro,
                            const std::string& APasta = "");

// The usage text: every switch on a line, the ini files and the logs folder of APasta (empty: the
// executable's folder).
std::string TextoDeUso(const std::string& APasta = "");
