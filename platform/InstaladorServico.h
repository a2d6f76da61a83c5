// Registers the program with the service manager and removes it again.
// Linux: a systemd unit that runs the program as the service's own system account
// (platform/ContaServico.h) in a sandbox: the file system read-only but for the program's logs/ and
// the machine key's folder, /run/srvveltoifood for the instance lock, no privileges. The unit
// folder is /etc/systemd/system unless SRVVELTOIFOOD_UNIT_DIR names another; the systemctl and
// useradd programs may be replaced through SRVVELTOIFOOD_SYSTEMCTL and SRVVELTOIFOOD_USERADD
// (tests point them at "true").
// Windows: the service control manager. The service (name and display name ANome) runs in its
// own process as LocalSystem, starts automatically (delayed), has normal error control, no
// dependencies, no desktop interaction, a description and recovery actions (restart after 1, 1
// and 5 minutes, the count reset after a day, an exit with an error code counting as a failure).
// Installing over an existing registration updates it. The executable's folder gets a protected
// access list (Administrators and SYSTEM full control, Users may list it), and its logs\ one that
// only the service writes. Removing the service stops it first when it runs, and waits for its
// process to end.
#pragma once

#include <string>

// The unit text for the service ANome running AExecutavel (absolute path). The unit starts after
// (and wants) the local Firebird server's unit, firebird3.0.service. Raises Exception for a path
// that systemd would refuse to run (quotes, apostrophe, backslash, control characters, not UTF-8).
// Windows: the command line registered for the service, the path quoted when it holds a blank.
std::string TextoUnidadeServico(const std::string& ANome, const std::string& AExecutavel);
// Creates the service's account when missing (useradd), gives it the installation's files
// (PrepararArquivosServico: logs, ini files' group and mode, the machine key), writes
// "<ANome>.service", reloads the manager and enables automatic start. Raises on failure; a refused
// path writes nothing.
// Windows: registers or updates the service and protects the folders; when PrepararAtualizacao
// stopped the service, starts it again.
void InstalarServico(const std::string& ANome, const std::string& AExecutavel);
// Windows, for the installer before it replaces the program: stops the service when it runs and
// records that it ran, so that the InstalarServico that follows starts it again; returns once the
// service's process has ended, the program free to replace. Nothing when it is not registered or
// not running. Raises when it has not stopped in 5 minutes. Linux: raises (the
// Debian package's scripts look after an upgrade there).
void PrepararAtualizacao(const std::string& ANome);
// Disables automatic start and removes the unit. Raises on failure.
void DesinstalarServico(const std::string& ANome);
