// The engine on the command line: `ruru --help` lists the options.
#include "TQIgn.h"
#include "ruru_builtin_modules.h"
#include "ruru_main.h"

int main(int argc, char** argv)
{
    // The maker library's registry module loads after the built-in ones.
    return ruru_main(argc, argv, {tqign_module_row()});
}
