// Text, pitch and level conversions shared across the engine. Blanks are
// spaces and tabs only.
#pragma once

#include <string>
#include <vector>

std::string itoa(long val);
// Fixed-point text with min(precision, 32) digits after the point.
std::string ftoa(double val, unsigned long precision);
std::string trim(const std::string& val);
std::string ltrim(const std::string& val);
std::string rtrim(const std::string& val);
std::string tolower(const std::string& val); // A-Z only
std::string toupper(const std::string& val); // a-z only

// Splits "name:arg:arg..." (a backslash-colon stays inside its piece) into
// the file name and its arguments; false when the token begins with a colon.
bool extract_args(const std::string& token, std::string& filename, std::vector<std::string>& args);

double mtof(double midi);  // MIDI note to Hz
double ftom(double freq);  // Hz to MIDI note
double powtodb(double power);
double rmstodb(double rms);
double dbtopow(double db);
double dbtorms(double db);

// Least power of two not below n for n >= 2; 0 for n <= 1 (and when it
// would not fit in a long).
long ensurepow2(long n);
