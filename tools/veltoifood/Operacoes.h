// The table behind the veltoifood tool: every public operation of TVeltoIfood, by its own name,
// with the flags it takes. Running one calls the operation; its answer is whatever the component
// keeps as Retorno afterwards, so every operation prints the same way.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ifood_client/VeltoIfood.h"

// The flags given on the command line, by name without "--".
class TArgumentos {
public:
    std::map<std::string, std::string> Valores;

    bool Tem(const std::string& ANome) const { return Valores.count(ANome) != 0; }
    // The flag's text; raises Exception naming the flag when it is missing and has no default.
    std::string Texto(const std::string& ANome) const;
    std::string Texto(const std::string& ANome, const std::string& APadrao) const;
    int32_t Inteiro(const std::string& ANome, int32_t APadrao) const;
    bool Booleano(const std::string& ANome, bool APadrao) const;
    Currency Moeda(const std::string& ANome) const;
    // A JSON body: the flag's text, or the contents of a file when it starts with "@".
    std::string Corpo(const std::string& ANome) const;
};

struct TParametro {
    const char* Nome;       // flag, without "--"
    const char* Descricao;  // for --help
};

struct TOperacao {
    const char* Nome;  // the TVeltoIfood operation
    const char* Area;
    std::vector<TParametro> Parametros;
    std::function<void(TVeltoIfood&, const TArgumentos&)> Executar;
};

const std::vector<TOperacao>& Operacoes();
// The operation named ANome (letter case ignored), or null.
const TOperacao* AcharOperacao(const std::string& ANome);
