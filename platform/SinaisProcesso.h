// Process-wide signal dispositions that a program entry sets once, before any thread starts.
// Not thread-safe: call from main only.
#pragma once

// Makes a write to a connection that the peer has closed or reset fail with an error the writer
// handles, instead of ending the whole process (SIGPIPE on POSIX; nothing to do elsewhere). The
// HTTP transport runs with libcurl's own signal handling off, as threads require, and the
// database client writes to its sockets too. Raises EOSError when the OS refuses.
void IgnorarSinalPipe();
