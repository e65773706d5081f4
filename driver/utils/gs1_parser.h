// Splitting GS1 element strings (marking codes) into their elements: an
// application identifier (AI) of two to four digits followed by its value,
// variable-length values ended by GS (0x1D), the FNC1 of the printed symbol.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Plix10::Utils {

class GS1Parser {
 public:
  struct GS1Tag {
    uint32_t ai;  // the AI's digits as a number: AI 01 is 1
    std::string value;
    uint32_t position;  // index in the code of the element's first AI digit

    friend bool operator==(const GS1Tag&, const GS1Tag&) = default;
  };

  struct GS1TagDescription {
    uint32_t ai;
    uint32_t maxLength;
    uint32_t variable;    // 0: fixed length, no separator; 1: ended by GS, the code's end or maxLength
    const char* pattern;  // a value passes when a suffix of it matches
  };

  // The identifier table, ordered by AI.
  static const std::span<const GS1TagDescription> GS1Tags;

  static constexpr char kGroupSeparator = '\x1D';

  // Table-driven parsing with value checks. Throws error 405 on the first
  // unknown AI or bad value; nothing parsed before it is returned.
  static std::vector<GS1Tag> parseTags(const std::string& code);
  // Table-free splitting of codes in which every element follows a GS and
  // has a two-digit AI. Never throws.
  static std::vector<GS1Tag> parseTagsMetro(const std::string& code);
};

}  // namespace Plix10::Utils
