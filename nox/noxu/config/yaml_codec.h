// "config.yml" to settings and back. Decoding is strict about types, as the
// file's other readers are: an integer where a duration belongs, or a list
// where text belongs, makes the whole file undecodable.
#pragma once

#include <string>

#include "nox/noxu/config/settings.h"
#include "services/platform/error.h"

namespace Nox::Noxu::Config {

// The settings of the text; an empty document does not decode. Keys the
// text does not name keep empty values.
Plix10::Services::Result<Settings> decodeSettings(const std::string& text);

// The text "settings:" with its records in their fixed order; a record whose
// fields are all empty is left out.
std::string encodeSettings(const Settings& settings);

}  // namespace Nox::Noxu::Config
