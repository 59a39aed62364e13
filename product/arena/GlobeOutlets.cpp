// The globe's outlets without an application: the alignment words.
#include "GlobeOutlets.h"

#include "PSLServerPrefs.h"

std::string GlobeOutlets::judgeAlign(int index) const
{
    static const PSLServerPrefs defaults;
    switch (index) {
    case 0:
        return defaults.judgeAlign1();
    case 1:
        return defaults.judgeAlign2();
    default:
        return defaults.judgeAlign3();
    }
}
