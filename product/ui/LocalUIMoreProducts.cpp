// The more-products screen: its fonts, set on the first visit, and the
// links to the maker's other products.
#include "LocalUIController.h"

#include "TQUIUtils.h"

void LocalUIController::showProducts()
{
    nav->pushViewController(screens.moreTarvo, true);
}

void LocalUIController::addbutton(UIControl*) {}
