// The engine on the command line: `ruru --help` lists the options.
#include "ruru_main.h"

int main(int argc, char** argv) { return ruru_main(argc, argv); }
