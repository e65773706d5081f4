/*
 * Measures text from applications in bytes, refusing what is too long to keep and shortening what
 * is only logged.
 */
#include "nox/noxa/server/grpc/software/field_limits.h"

namespace Nox::Server::Software {

// A value of exactly limit bytes passes. Bytes are not characters: 40 Cyrillic letters take 80
// bytes and fail a limit of 64.
grpc::Status CheckFieldLength(const char* field, std::string_view value, size_t limit, const Logging::Logger& log) {
  if (value.size() <= limit) return grpc::Status::OK;
  log.Error().msgf("Слишком длинное значение %s: %zu байт, допустимо %zu", field, value.size(), limit);
  return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                      std::string("значение ") + field + " длиннее " + std::to_string(limit) + " байт");
}

std::string LoggedText(std::string_view text) {
  if (text.size() <= kMaxLoggedLength) return std::string(text);
  // text[cut] is the first byte dropped, and it exists because the text is longer than the limit.
  // A two-byte character starting at 511 has its second byte at 512, so cut moves back to 511.
  size_t cut = kMaxLoggedLength;
  // Back to the first byte of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…(" + std::to_string(text.size()) + " байт)";
}

}  // namespace Nox::Server::Software
