/*
 * Converts decimal texts to 64-bit integers, stopping at the first bad one, with errors worded
 * like those of Go's strconv.Atoi.
 */
#include "nox/noxa/helpers/strconvarr.h"

#include <charconv>

#include "services/platform/go_format.h"

namespace Nox::Helpers {

Plix10::Services::Result<std::vector<int64_t>> Atoi(const std::vector<std::string>& texts) {
  std::vector<int64_t> numbers;
  numbers.reserve(texts.size());
  for (const auto& text : texts) {
    // A view, so dropping the sign leaves text whole for the error message. "+-5" keeps its plus
    // and fails as bad syntax.
    std::string_view digits = text;
    // Go accepts a leading "+", from_chars does not.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
    int64_t value = 0;
    // from_chars stops at the first non-digit without an error: "12x" gives 12 with end at the x,
    // which the end check below rejects.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
      return Plix10::Services::newError("strconv.Atoi: parsing " + Plix10::Services::goQuote(text) +
                                        ": value out of range");
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
      return Plix10::Services::newError("strconv.Atoi: parsing " + Plix10::Services::goQuote(text) +
                                        ": invalid syntax");
    numbers.push_back(value);
  }
  return numbers;
}

}  // namespace Nox::Helpers
