/*
 * Builds a small certificate hierarchy on disk by running the openssl command and hands out paths
 * to the resulting PEM files. The constructor does all the work in dependency order: the folder,
 * two self-signed CAs, the extension files, and last the three server certificates, which need
 * both the first CA and those files. The accessors only join names to FPasta, so the paths they
 * return stop working once the destructor has removed the folder.
 */
#include "common/CertificadosTeste.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/GravarArquivo.h"
#include "common/LerArquivo.h"

namespace fs = std::filesystem;

TCertificadosTeste::TCertificadosTeste() {
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable string; afterwards
    // it holds the real folder name.
    std::string modelo = (fs::temp_directory_path() / "velto-tls-XXXXXX").string();
    if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp failed");
    FPasta = modelo;
    try {
        // -nodes leaves the private keys unencrypted; without it openssl would want a passphrase.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        for (const char* ca : {"ca", "outra-ca"})
            Openssl(std::string("req -x509") + ec + " -days 2 -keyout " + ca + ".key -out " + ca +
                    ".pem -subj /CN=" + ca +
                    "-velto-teste -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
        GravarArquivo(
            fs::path(FPasta) / "loopback.ext",
            "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
        GravarArquivo(
            fs::path(FPasta) / "outro.ext",
            "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:outro.exemplo.invalid\n");
        GravarArquivo(
            fs::path(FPasta) / "ifood.ext",
            "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:merchant-api.ifood.com.br\n");
        for (const char* nome : {"loopback", "outro", "ifood"}) {
            const std::string n = nome;
            Openssl("req" + ec + " -keyout " + n + ".key -out " + n + ".csr -subj /CN=" + n);
            // One CA signs all three, so each gets its own serial: loopback 0x1, outro 0x2, ifood
            // 0x3.
            Openssl("x509 -req -in " + n + ".csr -CA ca.pem -CAkey ca.key -set_serial 0x" +
                    (n == "outro"   ? "2"
                     : n == "ifood" ? "3"
                                    : "1") +
                    " -days 2 -extfile " + n + ".ext -out " + n + ".pem");
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the folder is
        // removed here. The error_code overload keeps a failed removal from replacing the original
        // exception.
        std::error_code erro;
        fs::remove_all(FPasta, erro);
        throw;
    }
}

TCertificadosTeste::~TCertificadosTeste() {
    std::error_code erro;
    fs::remove_all(FPasta, erro);
}

void TCertificadosTeste::Openssl(const std::string& AArgumentos) {
    // The folder name comes from mkdtemp and the arguments are ours: no quoting needed.
    const std::string comando = "cd " + FPasta + " && openssl " + AArgumentos + " >>openssl.txt 2>&1";
    if (std::system(comando.c_str()) != 0)
        throw std::runtime_error("openssl " + AArgumentos + " failed:\n" +
                                 LerArquivo(fs::path(FPasta) / "openssl.txt"));
}

std::string TCertificadosTeste::CA() const { return (fs::path(FPasta) / "ca.pem").string(); }

std::string TCertificadosTeste::OutraCA() const { return (fs::path(FPasta) / "outra-ca.pem").string(); }

TCertificadoServidor TCertificadosTeste::Loopback() const {
    return {(fs::path(FPasta) / "loopback.pem").string(), (fs::path(FPasta) / "loopback.key").string()};
}

TCertificadoServidor TCertificadosTeste::OutroNome() const {
    return {(fs::path(FPasta) / "outro.pem").string(), (fs::path(FPasta) / "outro.key").string()};
}

TCertificadoServidor TCertificadosTeste::Ifood() const {
    return {(fs::path(FPasta) / "ifood.pem").string(), (fs::path(FPasta) / "ifood.key").string()};
}
