// Memory that holds secrets: wiped before it is released, in a way the compiler may not drop.
// Thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Overwrites ATamanho bytes at AEndereco with zeros.
void ApagarMemoria(void* AEndereco, size_t ATamanho) noexcept;

// An allocator that wipes every block before freeing it, so a container that grows leaves no
// copy of its old contents behind.
template <class T>
struct TAlocadorApagador {
    using value_type = T;
    TAlocadorApagador() noexcept = default;
    template <class U>
    TAlocadorApagador(const TAlocadorApagador<U>&) noexcept {}
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) noexcept {
        ApagarMemoria(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const TAlocadorApagador<U>&) const noexcept {
        return true;
    }
};

// Bytes of a secret (plain text, key, decoded blob), wiped when released.
using TBytesSeguros = std::vector<unsigned char, TAlocadorApagador<unsigned char>>;

// Wipes a std::string's whole buffer (its short-string storage included) when the guard goes.
class TApagarTextoAoSair {
public:
    explicit TApagarTextoAoSair(std::string& ATexto) noexcept : FTexto(ATexto) {}
    ~TApagarTextoAoSair() { ApagarMemoria(FTexto.data(), FTexto.capacity()); }
    TApagarTextoAoSair(const TApagarTextoAoSair&) = delete;
    TApagarTextoAoSair& operator=(const TApagarTextoAoSair&) = delete;

private:
    std::string& FTexto;
};
