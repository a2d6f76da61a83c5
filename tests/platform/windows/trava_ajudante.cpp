// A second process for the single-instance test: tries the named lock given as its argument and
// answers through its exit status: 0 taken (and released), 3 held by another, 2 an error.
#include <exception>
#include <iostream>

#include "platform/TravaInstancia.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    try {
        return TTravaInstancia::Adquirir(argv[1]) ? 0 : 3;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 2;
    }
}
