#include "service/uServicoVeltoIfood.h"

int main(int argc, char** argv) { return ExecutarPrograma(argc, argv); }
