// The program: everything that runs it lives in src/app/.
#include "app/program.h"

int main(int argc, char** argv) { return app::ProgramMain(argc, argv); }
