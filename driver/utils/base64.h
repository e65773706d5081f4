// Base64 (RFC 4648 alphabet, "=" padding) for files and binary values that
// travel as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes in base64, padded with "=" to a multiple of 4; no line breaks.
std::string base64_encode(const unsigned char* data, size_t length);

// The bytes of a base64 text. Line breaks, spaces and tabs are skipped, so
// wrapped text decodes whole; the data ends at the first "=" or at any other
// character outside the alphabet. A final group of 2 or 3 characters gives 1
// or 2 bytes, a single leftover character nothing. Never fails.
std::vector<uint8_t> base64_decode(const std::string& text);
