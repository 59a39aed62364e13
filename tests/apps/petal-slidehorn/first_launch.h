// Script lines for a first launch: the application asks whether to see the
// tutorial as soon as it is ready, over whatever screen is on top; these
// wait for the question and decline it.
#pragma once

inline constexpr const char* kDeclineTutorial = "0 await alert Would you like to see a tutorial? 120\n0 answer No\n";
