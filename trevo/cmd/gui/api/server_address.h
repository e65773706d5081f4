// Cloud server addresses as the web GUI receives them: the login's trimming
// rule, and whether two addresses name the same server (scheme, host and
// port), which decides where the stored credentials may go.
#pragma once

#include <string>

namespace Trevo::Gui {

// Surrounding white space removed, then every leading and trailing "/" and
// "\".
std::string trimServerAddress(const std::string& address);

// Both read as the settings reader reads them (a missing scheme is
// "https"); the default port of the scheme counts as given.
bool sameServer(const std::string& left, const std::string& right);

}  // namespace Trevo::Gui
