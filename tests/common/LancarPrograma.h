// Starting our own programs from a test as a service manager or a shell would. The test process
// ignores SIGPIPE (its fake peers drop connections on purpose) and a child inherits ignored
// signals, which would hide whether the program ignores SIGPIPE by itself; the child gets it back
// at its default. Thread-safe.
#pragma once

#include <spawn.h>
#include <sys/types.h>

// posix_spawn with SIGPIPE at its default disposition in the child; the same result codes.
int LancarPrograma(pid_t* APid, const char* APrograma, const posix_spawn_file_actions_t* AAcoes, char* const AArgv[],
                   char* const AEnvp[]);
