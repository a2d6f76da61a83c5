// A machine-wide, named single-instance lock. Holding it means no other holder of the same name
// exists in any process of this machine (this one included). The system releases it when the
// holder closes it or the process ends, however it ends. Thread-safe: Adquirir may run on any
// thread; a held lock is owned by one object and released when that object goes.
//
// On Linux the name is a lock file, "<name>.lock", in /run/srvveltoifood (the folder systemd makes
// for the service, RuntimeDirectory=; made here when root runs the program by hand), or in the
// folder named by the environment variable SRVVELTOIFOOD_LOCK_DIR: only root, the effective user
// or the owner of that folder may own it and only its owner may open it, so no other local user
// can take the name first. On Windows it is the mutex "Global\<name>", which only SYSTEM and
// Administrators may open; one of the name that another account made first is refused likewise.
#pragma once

#include <memory>
#include <string>

class TTravaInstancia {
public:
    // Takes the lock named ANome. Returns nothing when another holder exists; raises EOSError for
    // any other failure, including a lock file that this process must not trust (another owner,
    // open to other users, a symbolic link, not a regular file) and a mutex that the service did
    // not make (another owner, open to other accounts, or closed to this process: the code is
    // ERROR_ACCESS_DENIED and the message says "outra conta detem esse nome").
    static std::unique_ptr<TTravaInstancia> Adquirir(const std::string& ANome);
    ~TTravaInstancia();
    TTravaInstancia(const TTravaInstancia&) = delete;
    TTravaInstancia& operator=(const TTravaInstancia&) = delete;

private:
    struct TImpl;  // the OS handle
    explicit TTravaInstancia(std::unique_ptr<TImpl> AImpl);
    std::unique_ptr<TImpl> FImpl;
};
