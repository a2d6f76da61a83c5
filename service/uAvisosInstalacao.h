// What the store should change about its installation, said at every start of the service (in the
// log) and by -STATUS as lines beginning with "ATENCAO: ", and -INSTALL's refusal of a program
// folder that others could change. Reads the file system only; thread-safe.
#pragma once

#include <string>
#include <vector>

// Every warning about the installation in APasta (the program's folder), without the "ATENCAO: "
// prefix: first what someone other than the administrators could change there (the folder, the
// running executable's file of that name, the client library, the ini files, logs/: see
// platform/ProtecaoPasta.h), then the files a secret leaks from or the service's account cannot
// read (platform/ContaServico.h). Empty when there is nothing to say.
std::vector<std::string> AvisosInstalacao(const std::string& APasta);

// -INSTALL's check of APasta (the executable ANomeExecutavel's folder): raises Exception when
// someone other than the administrators could change what the service runs, naming each path,
// who could, and the fix (the installer, or the commands); -FORCAR skips this call.
void ExigirPastaProtegida(const std::string& APasta, const std::string& ANomeExecutavel);
