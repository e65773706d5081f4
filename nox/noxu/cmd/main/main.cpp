// noxu: the endpoint agent's update service.
#include "nox/noxu/cmd/program.h"

int main(int argc, char** argv) { return Nox::Noxu::Cmd::runProgram(argc, argv); }
