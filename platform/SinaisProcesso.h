// Process-wide signal dispositions that a program entry sets once, before any thread starts.
// Not thread-safe: call from main only.
#pragma once

// Makes a write to a connection that the peer has closed or reset fail with an error the writer
// handles, instead of ending the whole process (SIGPIPE on POSIX; nothing to do elsewhere). The
// HTTP transport runs with libcurl's own signal handling off, as threads require, and the
// database client writes to its sockets too. Raises EOSError when the OS refuses.
void IgnorarSinalPipe();

// Keeps the process's memory (the client secret, the tokens, the database password) out of core
// dumps: a fatal error ends in abort(). POSIX: not dumpable (no core file, no core_pattern helper,
// no ptrace by other processes of the same user) and a core size limit of 0. Windows: nothing to
// do; a crash dump is written only where an administrator turned on Windows Error Reporting's
// LocalDumps, in a folder of theirs, and a LocalSystem process is opened only by administrators.
// Raises EOSError when the OS refuses.
void ImpedirDespejoDeMemoria();
