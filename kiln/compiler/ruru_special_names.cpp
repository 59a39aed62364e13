#include "ruru_special_names.h"

const Ruru_Special_Names& rr_special_names()
{
    static const Ruru_Special_Names names;
    return names;
}
