/*
 * Fills a byte array from the random source, reads it as one big-endian number and writes that in
 * base 36 or 62 at a fixed width; a failed fill gives an error and no token.
 */
#include "nox/noxa/helpers/tokens.h"

#include <array>

namespace Nox::Helpers {

using Plix10::Services::errorText;
using Plix10::Services::newError;

Plix10::Services::Result<std::string> GenerateBase36Token(Plix10::Services::RandomSource& random) {
  std::array<uint8_t, 8> bytes{};
  if (auto error = random.fill(bytes)) return newError("не удалось сгенерировать случайное число: " + errorText(error));
  uint64_t number = 0;
  for (const auto byte : bytes) number = (number << 8) | byte;
  // 36^8 - 1, so "zzzzzzzz" never comes out.
  number %= 2821109907455ULL;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string token(8, '0');
  // Digits are set from the right and the loop stops at zero, leaving the "0" padding: 37 gives
  // "00000011".
  for (size_t i = token.size(); i-- > 0 && number > 0; number /= 36) token[i] = kDigits[number % 36];
  return token;
}

Plix10::Services::Result<std::string> GenerateBase62Token(Plix10::Services::RandomSource& random) {
  std::array<uint8_t, 16> bytes{};
  if (auto error = random.fill(bytes)) return newError("ошибка генерации случайных чисел: " + errorText(error));
  unsigned __int128 number = 0;
  for (const auto byte : bytes) number = (number << 8) | byte;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // 22 digits hold any 128-bit number, as 62^21 < 2^128 < 62^22, so nothing is reduced or cut off.
  std::string token(22, '0');
  for (size_t i = token.size(); i-- > 0;) {
    token[i] = kDigits[static_cast<unsigned>(number % 62)];
    number /= 62;
  }
  return token;
}

}  // namespace Nox::Helpers
