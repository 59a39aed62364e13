// The colour behind every screen of the interface.
#pragma once

#include "UIColor.h"

inline const UIColor kScreenBackground = UIColor::rgba(0.10, 0.13, 0.21);
