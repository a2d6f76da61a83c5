// Who besides the administrators can change what the service runs. The service runs its executable
// and loads the Firebird client library and both ini files (which name the database and its client)
// from the program's folder, as root or LocalSystem when it is installed, as its own account on
// Linux; whoever can change one of them, or put a file in the folder, runs code with those rights.
// Checked at -INSTALL (which refuses such a folder) and at every start and -STATUS (a warning).
// Linux: each must be root's and not writable by its group or others; logs/ may be the service's
// account's instead (it writes there). Every folder above the program's, up to "/", must be root's
// and not writable by group or others unless sticky: whoever can rename one can put a folder of
// their own in its place. Files are read without following links (a link is reported). The
// machine key is ContaServico.h's (AvisosPermissoes).
// Windows: each must be owned by SYSTEM, Administrators or TrustedInstaller, and its access list
// must grant no right to change it (write, append, delete, delete a child, change the access list
// or the owner) to anyone else; an inherit-only entry for CREATOR OWNER is fine (only whoever
// creates a file there gets it, and only administrators can). On every folder above it nobody
// else may hold delete, change the access list or the owner, nor delete a child on the folder
// that holds it. Only SYSTEM, Administrators and TrustedInstaller are trusted, not the account
// doing the check (its unelevated processes share its owner rights); the tests under Wine, where
// every file is the one user's, set SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO=1.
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

// A file the service reads from outside its folder (the CA certificates): the file, its folder
// (as the program's) and every folder above, under the same rules. Listed as above.
std::vector<TProblemaPasta> ConferirArquivoProtegido(const std::string& ACaminho);

// AProblema as one line of the log, -STATUS and the -INSTALL refusal: the path, who can change
// it, what that lets them do, and the correction.
std::string TextoProblemaPasta(const TProblemaPasta& AProblema);
