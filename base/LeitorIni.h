// A read-only ini file reader with the rules both of the service's ini files follow. Text is
// read as UTF-8 (a leading byte order mark is skipped); a line that is not valid UTF-8 is read
// as Windows-1252, since the ERP may write its file in a Windows code page. Every line is
// trimmed; blank lines and lines starting with ";" are skipped; "[name]" opens a section, and a
// name seen before does not open it again (the lines under the repeated header are ignored);
// "key=value" splits at the first "=", and a line without "=" is a key with no value. Section
// and key names match without regard to (ASCII) letter case; when a key repeats in a section,
// its first value counts. An immutable value after construction; thread-safe to read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TLeitorIni {
public:
    // Both ini files are a few dozen lines (the ERP's own a few KB). A file past this size is not
    // one of them (a log or a backup saved under the name) and is refused before it is read whole.
    static constexpr size_t MaxBytesArquivo = 1024 * 1024;

    // Parses the file's bytes. Raises EOSError when the file cannot be opened or read, and
    // Exception, naming the file, when it is larger than MaxBytesArquivo or holds a NUL byte
    // (a file damaged by a power cut, or saved as UTF-16): neither is text this reader can trust.
    static TLeitorIni DeArquivo(const std::string& ACaminho);
    // Parses ini text given as the file's raw bytes.
    static TLeitorIni DeTexto(std::string_view ABytes);

    // The value of a key, trimmed (UTF-8), or nothing when the section or key is missing.
    std::optional<std::string> Ler(std::string_view ASecao, std::string_view AChave) const;
    // The value, or APadrao when the key is missing.
    std::string LerTexto(std::string_view ASecao, std::string_view AChave, const std::string& APadrao) const;
    // The value as an integer, or APadrao when the key is missing or its value is no integer.
    int LerInteiro(std::string_view ASecao, std::string_view AChave, int APadrao) const;
    // An integer value: 0 is false, any other integer true; anything else gives APadrao.
    bool LerBooleano(std::string_view ASecao, std::string_view AChave, bool APadrao) const;

    // Decimal with an optional sign, or hexadecimal after "$" or "0x" ("-$10" is -16). Nothing
    // for any other text, for an empty text and for a value outside the int range.
    static std::optional<int> ConverterInteiro(std::string_view ATexto);

private:
    struct TSecao {
        std::string Nome;
        std::vector<std::pair<std::string, std::string>> Chaves;
    };
    const TSecao* AcharSecao(std::string_view ANome) const;

    std::vector<TSecao> FSecoes;
};
