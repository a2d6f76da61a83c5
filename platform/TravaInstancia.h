// A machine-wide, named single-instance lock. Holding it means no other holder of the same name
// exists in any process of this machine (this one included). The system releases it when the
// holder closes it or the process ends, however it ends.
#pragma once

#include <memory>
#include <string>

class TTravaInstancia {
public:
    // Takes the lock named ANome. Returns nothing when another holder exists; raises EOSError for
    // any other failure.
    static std::unique_ptr<TTravaInstancia> Adquirir(const std::string& ANome);
    ~TTravaInstancia();
    TTravaInstancia(const TTravaInstancia&) = delete;
    TTravaInstancia& operator=(const TTravaInstancia&) = delete;

private:
    explicit TTravaInstancia(int ADescritor) : FDescritor(ADescritor) {}
    int FDescritor;
};
