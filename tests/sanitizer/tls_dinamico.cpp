// Shows the sanitizer runtime's fault with dynamic thread-local blocks (see
// cmake/OpcoesSanitizador.cpp): starts threads that touch a run-time loaded library's thread-local
// data until one block starts 16 bytes into a page, keeps that thread alive and ends the process
// normally, so the leak checker scans that thread at exit. Exit status 0 means the leak check ran
// through; with the runtime's interception on, it crashes instead. Status 2: no such block was
// found, so the run proved nothing.
// Usage: tls_dinamico <path of the library>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

void* (*EnderecoBloco)() = nullptr;
int Canal[2];

void* CorpoThread(void*) {
    const auto endereco = reinterpret_cast<std::uintptr_t>(EnderecoBloco());
    const char achou = endereco % 4096 == 16 ? 1 : 0;
    if (::write(Canal[1], &achou, 1) != 1) return nullptr;
    if (achou)
        for (;;) ::pause();  // alive, with its block registered, until the process ends
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s <biblioteca>\n", argv[0]);
        return 3;
    }
    void* biblioteca = ::dlopen(argv[1], RTLD_NOW);
    if (biblioteca == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
        return 3;
    }
    EnderecoBloco = reinterpret_cast<void* (*)()>(::dlsym(biblioteca, "EnderecoBlocoTls"));
    if (EnderecoBloco == nullptr || ::pipe(Canal) != 0) return 3;

    for (int tentativa = 1; tentativa <= 20000; ++tentativa) {
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, CorpoThread, nullptr) != 0) return 3;
        char achou = 0;
        if (::read(Canal[0], &achou, 1) != 1) return 3;
        if (achou) {
            std::printf("bloco a 16 bytes do inicio de uma pagina na thread %d; fim do processo\n", tentativa);
            std::fflush(stdout);
            ::pthread_detach(thread);
            return 0;
        }
        ::pthread_join(thread, nullptr);
    }
    std::printf("nenhum bloco a 16 bytes do inicio de uma pagina\n");
    return 2;
}
