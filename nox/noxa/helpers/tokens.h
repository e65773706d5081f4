// Random tokens from the operating system's cryptographic source.
#pragma once

#include <string>

#include "services/platform/random.h"

namespace Nox::Helpers {

// 8 characters of "0"-"9" and "a"-"z": 8 random bytes as a big-endian
// number reduced modulo 36^8 - 1, left-padded with "0".
Plix10::Services::Result<std::string> GenerateBase36Token(
    Plix10::Services::RandomSource& random = *Plix10::Services::systemRandom());
// 22 characters of "0"-"9", "a"-"z" and "A"-"Z" from 16 random bytes.
Plix10::Services::Result<std::string> GenerateBase62Token(
    Plix10::Services::RandomSource& random = *Plix10::Services::systemRandom());

}  // namespace Nox::Helpers
