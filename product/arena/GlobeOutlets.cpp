// The globe's outlets without an application: the alignment words.
#include "GlobeOutlets.h"

#include "PSLServerPrefs.h"

std::string GlobeOutlets::judgeAlign(int index) const
{
    static const PSLServerPrefs defaults;
    return defaults.judgeAlign(index);
}
