// Versions: which of two is newer, and which version of a program the
// machine has installed.
#pragma once

#include <string>
#include <string_view>

#include "services/platform/error.h"
#include "services/platform/registry.h"

namespace Nox::Noxu::Helpers {

// -1 when a is older than b, 1 when newer, 0 when equal. "1.2.3-beta" has
// the main part 1.2.3 and the suffix "beta"; components compare as numbers
// (a missing one is 0); a version with a suffix is older than the same
// version without one.
int CompareVersions(std::string_view a, std::string_view b);

// The "DisplayVersion" of the first program in the uninstall registry whose
// display name contains the name (case ignored). Linux has no such registry,
// so there the answer is always the not-found error.
Plix10::Services::Result<std::string> GetInstalledAppVersion(
    const std::string& name, const Plix10::Services::RegistryReader& registry = *Plix10::Services::systemRegistry());

// The text in lower case: ASCII, Latin-1 and Cyrillic capitals, the
// letters display names are written in.
std::string lowerCase(std::string_view text);

}  // namespace Nox::Noxu::Helpers
