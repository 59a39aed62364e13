// The process's application delegate as the play view sees it.
#include "PSLAppDelegate.h"

PSLAppDelegate* getAppDelegate()
{
    static PSLAppDelegate delegate;
    return &delegate;
}
