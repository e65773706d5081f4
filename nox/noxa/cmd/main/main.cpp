// noxa: the endpoint agent.
#include "nox/noxa/cmd/program.h"

int main(int argc, char** argv) { return Nox::Agent::runProgram(argc, argv); }
