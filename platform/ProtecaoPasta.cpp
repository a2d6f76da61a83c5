/*
 * Joins one problem's path, reason and correction, in that order, into a single sentence.
 */
#include "platform/ProtecaoPasta.h"

std::string TextoProblemaPasta(const TProblemaPasta& AProblema) {
    return AProblema.Caminho + " pode ser alterado por quem nao e administrador (" + AProblema.Motivo +
           "): quem o altera roda codigo com os direitos do servico; " + AProblema.Correcao;
}
