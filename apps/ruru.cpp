// The engine on the command line: `ruru --help` lists the options.
#include "TQIgn.h"
#include "ruru_builtin_modules.h"
#include "ruru_main.h"

int main(int argc, char** argv)
{
    // The maker library's registry module loads after the built-in ones.
    // The process ends on return, so the engine's records are left to it.
    return ruru_main_then_exit(argc, argv, {tqign_module_row()});
}
