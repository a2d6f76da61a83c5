#include "common/windows/PosixTeste.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

char* mkdtemp(char* ATemplate) {
    const size_t n = std::strlen(ATemplate);
    if (n < 6 || std::strcmp(ATemplate + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char letras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device fonte;
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        for (size_t i = n - 6; i < n; ++i) ATemplate[i] = letras[fonte() % (sizeof letras - 1)];
        // The folders of the tests are ASCII: the narrow call is enough.
        if (::CreateDirectoryA(ATemplate, nullptr)) return ATemplate;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    errno = EEXIST;
    return nullptr;
}

int setenv(const char* ANome, const char* AValor, int ASubstituir) {
    if (!ASubstituir && std::getenv(ANome) != nullptr) return 0;
    // _putenv_s with an empty value would remove the variable; POSIX keeps it, empty. Tests set
    // only non-empty values.
    return _putenv_s(ANome, AValor) == 0 ? 0 : -1;
}

int unsetenv(const char* ANome) { return _putenv_s(ANome, "") == 0 ? 0 : -1; }
