// The table of the language's special names (now, this, dac...), interned
// once on first use.
#include "ruru_special_names.h"

const Ruru_Special_Names& rr_special_names()
{
    static const Ruru_Special_Names names;
    return names;
}
