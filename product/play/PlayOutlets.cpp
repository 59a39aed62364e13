// The idle play outlets.
#include "PlayOutlets.h"

PlayOutlets& PlayOutlets::idle()
{
    static PlayOutlets none;
    return none;
}
