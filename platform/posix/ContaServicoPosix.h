// What the posix implementations share about the service's account: its ids, and a path written
// so that an operator can paste the command it appears in. Thread-safe.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct TIdConta {
    uid_t Uid;
    gid_t Gid;
};

// The ids of NomeContaServico; nothing when this machine has no such user (a development machine,
// an installation made before the service had an account of its own).
std::optional<TIdConta> IdContaServico();

// ATexto as one shell word: unchanged when it holds only safe characters, else in apostrophes.
std::string PalavraShell(const std::string& ATexto);

// The files of an installation as the service, running as AConta, needs them (run by root, at
// -INSTALL and so at every package upgrade): APastaPrograma's logs/ and what it holds the
// account's (made when missing); its corvana.ini and srvveltoifood.ini root's, group the
// account's, mode 0640; the machine key the account's, mode 0600, in a folder of its own (0700)
// when the folder was made for it (missing, or the default /etc/srvveltoifood). Files that do not
// exist are left so. Raises EOSError naming the path that failed.
void PrepararArquivosServico(const std::string& APastaPrograma, const TIdConta& AConta);
