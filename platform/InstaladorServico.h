// Registers the program with the service manager and removes it again.
// Linux: a systemd unit. The unit folder is /etc/systemd/system unless SRVVELTOIFOOD_UNIT_DIR
// names another; the systemctl program may be replaced through SRVVELTOIFOOD_SYSTEMCTL (tests
// point it at "true").
// Windows: the service control manager. The service (name and display name ANome) runs in its
// own process as LocalSystem, starts automatically, has normal error control, no dependencies
// and no desktop interaction. Removing it stops it first when it runs.
#pragma once

#include <string>

// The unit text for the service ANome running AExecutavel (absolute path). The unit starts after
// (and wants) the local Firebird server's unit, firebird3.0.service. Raises Exception for a path
// that systemd would refuse to run (quotes, apostrophe, backslash, control characters, not UTF-8).
// Windows: the command line registered for the service, the path quoted when it holds a blank.
std::string TextoUnidadeServico(const std::string& ANome, const std::string& AExecutavel);
// Writes "<ANome>.service", reloads the manager and enables automatic start. Raises on failure;
// a refused path writes nothing.
void InstalarServico(const std::string& ANome, const std::string& AExecutavel);
// Disables automatic start and removes the unit. Raises on failure.
void DesinstalarServico(const std::string& ANome);
