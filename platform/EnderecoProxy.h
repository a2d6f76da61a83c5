// The address of an HTTP proxy as the Proxy setting gives it: "http://[user[:password]@]host[:port][/]"
// or the same without "http://". Only plain-HTTP proxies: both transports reach an https server
// through one with CONNECT, and WinHTTP knows no other kind. Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TEnderecoProxy {
    std::string Host;     // a name, an IPv4 address or a bracketed IPv6 one, as written
    int Porta = 80;       // HTTP's own when the address names none
    std::string Usuario;  // percent-decoded; empty: the proxy is not sent any credentials of ours
    std::string Senha;    // percent-decoded; never shown

    // "host:port": all of the address that may be logged or shown in a message.
    std::string HostPorta() const;
};

// The address read from ATexto, or nullopt with the reason in AMotivo (a reason that never quotes
// the text, which may hold a password). An empty text is not an address: nullopt, "vazio".
std::optional<TEnderecoProxy> LerEnderecoProxy(std::string_view ATexto, std::string* AMotivo = nullptr);
