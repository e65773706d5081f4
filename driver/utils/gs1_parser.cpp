#include "driver/utils/gs1_parser.h"

#include <map>
#include <memory>
#include <regex>

#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Utils {
namespace {

constexpr int kInvalidGs1 = 405;  // LIBPLIX_ERROR_INVALID_GS1
constexpr int kInternal = 6;      // LIBPLIX_ERROR_INTERNAL

struct Row {
  const GS1Parser::GS1TagDescription* description;
  const std::regex* pattern;
};

// Built once, by the first parse, and only read afterwards.
//
// The table's patterns are plain ASCII classes, counted repetitions, groups
// and a final "$", which the ECMAScript grammar of std::regex reads exactly as
// a script engine does; every byte of a multi-byte character lies outside
// those classes and outside \d, as a UTF-16 unit above 0x7F does. Each
// pattern is compiled once instead of on every value.
struct Table {
  std::map<uint32_t, Row> rows;
  uint64_t aiLimit = 1;  // 10^D, D being the digits of the largest AI
  std::map<std::string, std::unique_ptr<std::regex>> compiled;

  Table() {
    uint32_t largest = 0;
    for (const auto& description : GS1Parser::GS1Tags) {
      auto& regex = compiled[description.pattern];
      if (!regex) {
        try {
          regex = std::make_unique<std::regex>(description.pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
          throw Exception(kInternal, StringUtils::format(L"Ошибка регулярного выражения: %ls",
                                                         Encodings::utf8_to_wstr(e.what()).c_str()));
        }
      }
      rows[description.ai] = Row{&description, regex.get()};
      largest = std::max(largest, description.ai);
    }
    for (uint32_t rest = largest; rest > 0; rest /= 10) aiLimit *= 10;
  }

  const Row* find(uint64_t ai) const {
    const auto it = rows.find(static_cast<uint32_t>(ai));
    return (ai <= UINT32_MAX && it != rows.end()) ? &it->second : nullptr;
  }
};

const Table& table() {
  static const Table instance;  // initialised once; other threads wait for it
  return instance;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void unknownTag(uint64_t number) {
  throw Exception(kInvalidGs1, StringUtils::format(L"Неизвестный тег (%d)", static_cast<int>(number)));
}

}  // namespace

std::vector<GS1Parser::GS1Tag> GS1Parser::parseTags(const std::string& code) {
  std::vector<GS1Tag> tags;
  if (code.empty()) return tags;
  const Table& ais = table();
  const size_t size = code.size();
  size_t position = 0;
  for (;;) {
    if (position < size && code[position] == kGroupSeparator) ++position;
    const size_t start = position;

    // The AI is the shortest run of digits that names a known identifier.
    uint64_t number = 0;
    size_t digits = 0;
    const Row* row = nullptr;
    while (position < size && isDigit(code[position])) {
      if (number >= ais.aiLimit) break;
      number = number * 10 + static_cast<uint64_t>(code[position] - '0');
      ++digits;
      ++position;
      if (digits >= 2 && (row = ais.find(number)) != nullptr) break;
    }
    if (row == nullptr && digits > 0) row = ais.find(number);
    if (row == nullptr) unknownTag(number);

    const auto& rule = *row->description;
    size_t end = position;
    size_t next;
    if (!rule.variable) {
      end = std::min(size, position + rule.maxLength);
      next = end;
    } else {
      while (end < size && code[end] != kGroupSeparator && end - position < rule.maxLength) ++end;
      // A value cut by its maximum length is followed directly by the next AI;
      // only a separator is stepped over.
      next = (end < size && code[end] == kGroupSeparator) ? end + 1 : end;
    }
    std::string value = code.substr(position, end - position);
    if (!std::regex_search(value, *row->pattern))
      throw Exception(kInvalidGs1,
                      StringUtils::format(L"Значение тега %d не прошло проверку", static_cast<int>(rule.ai)));
    tags.push_back(GS1Tag{rule.ai, std::move(value), static_cast<uint32_t>(start)});

    if (next >= size) return tags;
    position = next;
  }
}

std::vector<GS1Parser::GS1Tag> GS1Parser::parseTagsMetro(const std::string& code) {
  std::vector<GS1Tag> tags;
  const size_t size = code.size();
  size_t i = code.find(kGroupSeparator);
  while (i != std::string::npos) {
    if (size - i - 1 < 2) return tags;
    if (!isDigit(code[i + 1]) || !isDigit(code[i + 2])) {
      i = code.find(kGroupSeparator, i + 1);
      continue;
    }
    const auto ai = static_cast<uint32_t>((code[i + 1] - '0') * 10 + (code[i + 2] - '0'));
    const size_t valueEnd = std::min(code.find(kGroupSeparator, i + 3), size);
    tags.push_back(GS1Tag{ai, code.substr(i + 3, valueEnd - (i + 3)), static_cast<uint32_t>(i + 1)});
    i = valueEnd < size ? valueEnd : std::string::npos;
  }
  return tags;
}

}  // namespace Plix10::Utils
