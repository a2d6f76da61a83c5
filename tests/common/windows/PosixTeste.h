// The few POSIX calls that the portable tests make (temporary folders, environment variables),
// for the Windows build of the tests only: forced into every test source there, so the tests
// themselves stay as they are on Linux.
#pragma once

#ifdef _WIN32

#include <stdlib.h>

#ifdef __cplusplus
extern "C++" {
// Replaces the trailing "XXXXXX" of ATemplate with a unique suffix and creates that folder;
// nullptr on failure, as POSIX's.
char* mkdtemp(char* ATemplate);
// Sets (or, for unsetenv, removes) a variable of this process's environment, as POSIX's; the C
// runtime's getenv sees the change.
int setenv(const char* ANome, const char* AValor, int ASubstituir);
int unsetenv(const char* ANome);
}
#endif

#endif
