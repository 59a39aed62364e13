// What the application says to the person at the terminal: one line behind
// the application's name, through the log's route (standard error, and the
// log file once the log is made).
#pragma once

#include "TQLog.h"

// "petal-slidehorn: " and the formatted text, as one line.
void app_say(const char* format, ...) TQ_PRINTF(1, 2);
