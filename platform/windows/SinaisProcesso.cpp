#include "platform/SinaisProcesso.h"

// Windows has no SIGPIPE: a write to a reset connection already fails with an error.
void IgnorarSinalPipe() {}

// See the header: no dump is written unless an administrator asked for one.
void ImpedirDespejoDeMemoria() {}
