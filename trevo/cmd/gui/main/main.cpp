/*
 * Passes the arguments on and returns the resulting exit status.
 */
#include "trevo/cmd/gui/gui_program.h"

int main(int argc, char** argv) { return Trevo::Gui::runGuiProgram(argc, argv); }
