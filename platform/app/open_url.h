// Opening a web address in the desktop's browser. Only http and https
// addresses are opened, and they reach xdg-open as one argument, never
// through a shell, so a server-supplied address cannot run a command.
#pragma once

#include <string>

// True for an http:// or https:// address (any letter case) with a host
// and no spaces or control characters.
bool is_openable_url(const std::string& url);
// Starts xdg-open (looked up in PATH) with the address and does not wait
// for it; false when the address is refused or the program cannot start.
bool open_url(const std::string& url);

// A "mailto:" address whose text is fully percent-escaped (no spaces,
// controls or non-ASCII bytes), handed to the desktop's mail program the same way.
bool is_mail_url(const std::string& url);
bool open_mail_url(const std::string& url);
