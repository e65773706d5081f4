// The shell's JSON answer about gateways and DNS servers, and the quoting
// of the interface alias put into the query: the answer is read or refused,
// and the quoted alias reads back as the alias and never ends early.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "nox/noxa/hardstats/network_queries.h"

namespace {

// The shell's reading of a single-quoted literal: a doubled quote is one
// quote, a lone quote ends the literal.
bool unquote(const std::string& literal, std::string& text) {
  if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'') return false;
  for (size_t at = 1; at + 1 < literal.size(); ++at) {
    if (literal[at] == '\'') {
      if (at + 2 >= literal.size() || literal[at + 1] != '\'') return false;
      ++at;
    }
    text += literal[at];
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)Nox::HardStats::gatewayDnsFromJson(text, "Ethernet", true);
  (void)Nox::HardStats::gatewayDnsFromJson(text, "Ethernet", false);
  std::string back;
  if (!unquote(Nox::HardStats::quotedShellLiteral(text), back) || back != text)
    Plix10::Fuzz::fail("the quoted alias reads back as the alias");
  return 0;
}
