// A library loaded at run time with thread-local data of the client library's size (40 bytes),
// so each thread that touches it gets a dynamic thread-local block of its own from malloc.
thread_local char bloco[40];

extern "C" void* EnderecoBlocoTls() { return bloco; }
