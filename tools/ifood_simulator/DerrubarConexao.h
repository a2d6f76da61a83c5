// Drops one of this process's TCP connections without an answer, as a network failure would.
// Linux only (it looks the socket up in /proc/self/fd); thread-safe.
#pragma once

// Shuts down the connection whose local port is APortaLocal and whose peer port is APortaRemota.
// Returns false when no such socket was found.
bool DerrubarConexao(int APortaLocal, int APortaRemota);
