// Who besides the administrators can change what the service runs. The service runs its executable
// and loads the Firebird client library and both ini files (which name the database and its client)
// from the program's folder, as root or LocalSystem when it is installed, as its own account on
// Linux; whoever can change one of them, or put a file in the folder, runs code with those rights.
// Checked at -INSTALL (which refuses such a folder) and at every start and -STATUS (a warning).
// Linux: each must be root's and not writable by its group or others; logs/ may be the service's
// account's instead (it writes there). The machine key is ContaServico.h's (AvisosPermissoes).
// Windows: each must be owned by SYSTEM, Administrators or TrustedInstaller, and its access list
// must grant no right to change it (write, append, delete, delete a child, change the access list
// or the owner) to anyone else; an inherit-only entry for CREATOR OWNER is fine (only whoever
// creates a file there gets it, and only administrators can). The account doing the check is
// trusted too when it is an administrator (Wine gives every file to the one user it runs as).
// Thread-safe: reads the file system only.
#pragma once

#include <string>
#include <vector>

struct TProblemaPasta {
    std::string Caminho;   // the folder or file
    std::string Motivo;    // who can change it, e.g. "o grupo e outros podem gravar (modo 0777)"
    std::string Correcao;  // what the store should do, e.g. the commands that put it right
};

// APasta (the program's folder), ANomeExecutavel in it, the Firebird client library beside it
// (the names the service looks for), corvana.ini, srvveltoifood.ini and logs/: one entry per one
// that someone other than the administrators could change. A file that does not exist is not
// listed. Windows: one whose protection cannot be read is, with the system's reason (its owner
// can hide it so).
std::vector<TProblemaPasta> ConferirPastaPrograma(const std::string& APasta, const std::string& ANomeExecutavel);

// AProblema as one line of the log, -STATUS and the -INSTALL refusal: the path, who can change
// it, what that lets them do, and the correction.
std::string TextoProblemaPasta(const TProblemaPasta& AProblema);
