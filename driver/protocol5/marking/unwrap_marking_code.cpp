/*
 * Splits a marking code into the code proper and the elements behind it, and stores both in the
 * record. A quick text search lets codes without such elements pass untouched; the others are
 * parsed and walked once, element by element. The walk works on a copy of the code and notes where
 * the first counted element begins; the cut is made only after the last element was accepted. An
 * element that cannot be used ends the walk early, with the code uncut.
 */
#include "driver/protocol5/marking/unwrap_marking_code.h"

#include <charconv>
#include <string>
#include <vector>

#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "driver/utils/gs1_parser.h"
#include "driver/utils/reg_exp.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kUnwrapLogCategory = "FiscalPrinter";
constexpr char kGs = Utils::GS1Parser::kGroupSeparator;

std::wstring wide(const std::string& utf8) { return Utils::Encodings::utf8_to_wstr(utf8); }

// Looks for the identifiers only right behind a group separator, so a code that merely contains
// these digits is not taken apart. 02 is not in the list: a code with 02 alone is left as it is.
bool hasCountedElement(const std::string& code) {
  for (const char* ai : {"37", "95", "96", "97", "98", "99"}) {
    if (code.find(std::string(1, kGs) + ai) != std::string::npos) return true;
  }
  return false;
}

// A count the whole value spells; anything else counts as 0.
uint32_t countOf(const std::string& value) {
  uint32_t count = 0;
  const char* end = value.data() + value.size();
  // from_chars alone would read "5x" as 5; comparing stop with the end turns that into 0. A number
  // too big for 32 bits, such as 4294967296, comes back as an error and also gives 0.
  const auto [stop, error] = std::from_chars(value.data(), end, count);
  return error == std::errc() && stop == end && !value.empty() ? count : 0;
}

// A single "&" separates the parts in join, so one inside a value is doubled to stay
// distinguishable: "a&b" becomes "a&&b".
std::string doubledAmpersands(const std::string& value) {
  std::string out;
  for (char c : value) {
    out.push_back(c);
    if (c == '&') out.push_back('&');
  }
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out.push_back('&');
    out += part;
  }
  return out;
}

}  // namespace

void unwrapMarkingCode(MarkingCode& record) {
  Logger& log = Logger::instance();
  const std::string given(record.code.begin(), record.code.end());
  if (!hasCountedElement(given)) return;

  const std::vector<Utils::GS1Parser::GS1Tag> elements = Utils::GS1Parser::parseTagsMetro(given);
  if (elements.empty()) {
    record.hasBundleCount = false;
    log.info(kUnwrapLogCategory, L"Сформирован КМ - %ls", wide(given).c_str());
    return;
  }

  // The positions of the elements refer to the given text, also after 02 has replaced this copy.
  std::string code = given;
  int64_t firstPosition = -1;
  bool hasCount = false;
  std::vector<std::string> parts;
  // Everything from the first counted element on is not part of the code.
  auto counted = [&](const Utils::GS1Parser::GS1Tag& element) {
    if (firstPosition < 0) firstPosition = element.position;
  };
  // Writes the working copy back and does nothing else. On an early return the code is therefore
  // uncut, hasBundleCount keeps the value it came with, and what earlier elements stored in the
  // record stays there.
  auto stop = [&] { record.code = Utils::CmdBuf(std::vector<uint8_t>(code.begin(), code.end())); };

  for (const Utils::GS1Parser::GS1Tag& element : elements) {
    const std::string& value = element.value;
    switch (element.ai) {
      case 2:
        code = value;
        log.info(kUnwrapLogCategory, L"Найден реквизит 02 - %ls", wide(value).c_str());
        break;
      case 37:
        counted(element);
        record.bundleCount = countOf(value);
        hasCount = true;
        log.info(kUnwrapLogCategory, L"Найден реквизит 37 - %d", static_cast<int>(record.bundleCount));
        break;
      case 95:
        counted(element);
        if (value.size() > 3) {
          log.error(kUnwrapLogCategory, L"Найден реквизит 95 - некорректная длина %d", static_cast<int>(value.size()));
          return stop();
        }
        record.industryInfo.authorityId = wide(value);
        log.info(kUnwrapLogCategory, L"Найден реквизит 95 - %ls", record.industryInfo.authorityId.c_str());
        break;
      case 96:
        counted(element);
        // JavaScript rules: the dots stand for any character.
        if (!Utils::RegExp::match("[0-9]{2}.[0-9]{2}.[0-9]{4}", value)) {
          log.info(kUnwrapLogCategory, L"Реквизит 96 не соответствует формату ДД.ММ.ГГГГ - %ls", wide(value).c_str());
          return stop();
        }
        record.industryInfo.documentDate = wide(value);
        log.info(kUnwrapLogCategory, L"Найден реквизит 96 - %ls", record.industryInfo.documentDate.c_str());
        break;
      case 97:
        counted(element);
        if (value.size() > 32) {
          log.error(kUnwrapLogCategory, L"Найден реквизит 97 - некорректная длина %d", static_cast<int>(value.size()));
          return stop();
        }
        record.industryInfo.documentNumber = wide(value);
        log.info(kUnwrapLogCategory, L"Найден реквизит 97 - %ls", record.industryInfo.documentNumber.c_str());
        break;
      case 98:
      case 99: {
        counted(element);
        const std::string part = (element.ai == 98 ? "UUID=" : "Time=") + doubledAmpersands(value);
        log.info(kUnwrapLogCategory, element.ai == 98 ? L"Найден реквизит 98 - %ls" : L"Найден реквизит 99 - %ls",
                 wide(part).c_str());
        parts.push_back(part);
        break;
      }
      default:
        // Before the first counted element, others such as 01 and 21 belong to the code and are
        // passed over. Behind it they would be lost by the cut, so the walk ends instead.
        if (firstPosition > 0) {
          log.error(kUnwrapLogCategory,
                    L"Ошибка разбора, начат разбор тегов 95-99, встретился недопустимый тег %d. Разбор прекращен, "
                    L"отраслевой реквизит не будет сформирован",
                    static_cast<int>(element.ai));
          return stop();
        }
        break;
    }
  }

  // Set only after a complete walk, and also to false: a flag the record came with does not
  // outlive a code without 37.
  record.hasBundleCount = hasCount;
  if (firstPosition > 0) {
    size_t cut = static_cast<size_t>(firstPosition);
    // The separator goes with the element it introduces. With 22 characters of code, a separator
    // at 22 and 37 at 23, a position of 23 is moved back to 22 and the code keeps its 22
    // characters.
    if (given[cut - 1] == kGs) --cut;
    // A code replaced by 02 is shorter than the one the position counts in;
    // the cut never reaches past its end.
    if (cut < code.size()) code.resize(cut);
  }
  // With a count, a leading 02 is dropped too. "0212345678901234" before a 37 ends as
  // "12345678901234", whether the parser reported the 02 as an element or left it in the code.
  if (hasCount && code.compare(0, 2, "02") == 0) code.erase(0, 2);
  log.info(kUnwrapLogCategory, L"Сформирован КМ - %ls", wide(code).c_str());
  // Without 98 or 99 the attribute's value is left as the record brought it.
  if (!parts.empty()) record.industryInfo.value = wide(join(parts));
  stop();
}

}  // namespace Plix10::FiscalPrinter::Quen
