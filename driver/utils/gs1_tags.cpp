// The AI table, written as the ranges in which AIs share their length rule
// and pattern, and expanded into one row per AI at compile time.
#include <algorithm>
#include <array>

#include "driver/utils/gs1_parser.h"

namespace Plix10::Utils {
namespace {

// GS1's 82-character set: "!", the double quote, "%" to "/", digits, ":" to "?", letters and "_".
#define GS1_CSET R"re([!-"%-/0-9:-?A-Z_a-z])re"

// Both ends are inclusive, and a single AI is written with first equal to last. The pattern is
// kept as a pointer to a literal, which all rows of the range share.
struct AiRange {
  uint32_t first;
  uint32_t last;
  uint32_t maxLength;
  bool variable;
  const char* pattern;
};

constexpr bool kFixed = false;
// Becomes 1 in the row's numeric field, which makes the parser look for a separator; kFixed
// becomes 0 and the parser takes maxLength bytes without looking.
constexpr bool kVariable = true;

// The digit patterns demand an exact count at the end of the value. In a fixed row that count must
// agree with maxLength, since the parser cuts the value to that length first.
constexpr const char* kDigits18 = R"re((\d{18})$)re";
constexpr const char* kDigits14 = R"re((\d{14})$)re";
constexpr const char* kDigits13 = R"re((\d{13})$)re";
constexpr const char* kDigits6 = R"re((\d{6})$)re";
constexpr const char* kDigits4 = R"re((\d{4})$)re";
constexpr const char* kDigits3 = R"re((\d{3})$)re";
// Adjacent literals are joined by the compiler, here into one group of zero to twenty characters.
// As only the end is anchored, a lower bound of zero is met even by an empty suffix; what limits
// the length is maxLength, at which the parser cuts the value.
constexpr const char* kText20 = "(" GS1_CSET "{0,20})$";
constexpr const char* kText30 = "(" GS1_CSET "{0,30})$";
constexpr const char* kText70 = "(" GS1_CSET "{0,70})$";
// Used by variable rows despite its name: it takes up to 15 digits.
constexpr const char* kPriceFixed = R"re((\d{0,15})$)re";
// Three digits, then up to 15 more, which gives the maximum of 18 in its rows; "64312345" splits
// into 643 and 12345.
constexpr const char* kPriceWithCurrency = R"re((\d{3})(\d{0,15})$)re";

// Ranges must not overlap, or an AI would get two rows. The parser stops at the shortest known AI
// of two or more digits, so a new short AI hides longer ones that begin with it: a row for 31
// would make 3100 to 3165 unreachable. Where a pattern mixes digits and text, its first literal
// ends with an open bracket that the last one closes: AI 421 joins to three digits followed by a
// group of up to nine characters.
constexpr AiRange kRanges[] = {
    {0, 0, 18, kFixed, kDigits18},
    {1, 2, 14, kFixed, kDigits14},
    {10, 10, 20, kVariable, kText20},
    {11, 13, 6, kFixed, kDigits6},
    {15, 17, 6, kFixed, kDigits6},
    {20, 20, 2, kFixed, R"re((\d{2})$)re"},
    {21, 22, 20, kVariable, kText20},
    {30, 30, 8, kVariable, R"re((\d{0,8})$)re"},
    {37, 37, 8, kVariable, R"re((\d{0,8})$)re"},
    {90, 90, 30, kVariable, kText30},
    {91, 99, 90, kVariable, "(" GS1_CSET "{0,90})$"},
    {235, 235, 28, kVariable, "(" GS1_CSET "{0,28})$"},
    {240, 241, 30, kVariable, kText30},
    {242, 242, 6, kVariable, R"re((\d{0,6})$)re"},
    {243, 243, 20, kVariable, kText20},
    {250, 251, 30, kVariable, kText30},
    {253, 253, 30, kVariable, R"re((\d{13})()re" GS1_CSET "{0,17})$"},
    {254, 254, 20, kVariable, kText20},
    {255, 255, 25, kVariable, R"re((\d{13})(\d{0,12})$)re"},
    {400, 401, 30, kVariable, kText30},
    {402, 402, 17, kVariable, R"re((\d{17})$)re"},
    {403, 403, 30, kVariable, kText30},
    {410, 417, 13, kFixed, kDigits13},
    {420, 420, 20, kVariable, kText20},
    {421, 421, 12, kVariable, R"re((\d{3})()re" GS1_CSET "{0,9})$"},
    {422, 422, 3, kVariable, kDigits3},
    {423, 423, 15, kVariable, R"re((\d{3})(\d{0,12})$)re"},
    {424, 424, 3, kVariable, kDigits3},
    {425, 425, 15, kVariable, R"re((\d{3})(\d{0,12})$)re"},
    {426, 426, 3, kVariable, kDigits3},
    {427, 427, 3, kVariable, "(" GS1_CSET "{0,3})$"},
    {710, 714, 20, kVariable, kText20},
    // Trade measures: six AIs per measure, the last digit being the decimal point's place.
    {3100, 3105, 6, kFixed, kDigits6},
    {3110, 3115, 6, kFixed, kDigits6},
    {3120, 3125, 6, kFixed, kDigits6},
    {3130, 3135, 6, kFixed, kDigits6},
    {3140, 3145, 6, kFixed, kDigits6},
    {3150, 3155, 6, kFixed, kDigits6},
    {3160, 3165, 6, kFixed, kDigits6},
    {3200, 3205, 6, kFixed, kDigits6},
    {3210, 3215, 6, kFixed, kDigits6},
    {3220, 3225, 6, kFixed, kDigits6},
    {3230, 3235, 6, kFixed, kDigits6},
    {3240, 3245, 6, kFixed, kDigits6},
    {3250, 3255, 6, kFixed, kDigits6},
    {3260, 3265, 6, kFixed, kDigits6},
    {3270, 3275, 6, kFixed, kDigits6},
    {3280, 3285, 6, kFixed, kDigits6},
    {3290, 3295, 6, kFixed, kDigits6},
    {3300, 3305, 6, kFixed, kDigits6},
    {3310, 3315, 6, kFixed, kDigits6},
    {3320, 3325, 6, kFixed, kDigits6},
    {3330, 3335, 6, kFixed, kDigits6},
    {3340, 3345, 6, kFixed, kDigits6},
    {3350, 3355, 6, kFixed, kDigits6},
    {3360, 3365, 6, kFixed, kDigits6},
    {3370, 3375, 6, kFixed, kDigits6},
    {3400, 3405, 6, kFixed, kDigits6},
    {3410, 3415, 6, kFixed, kDigits6},
    {3420, 3425, 6, kFixed, kDigits6},
    {3430, 3435, 6, kFixed, kDigits6},
    {3440, 3445, 6, kFixed, kDigits6},
    {3450, 3455, 6, kFixed, kDigits6},
    {3460, 3465, 6, kFixed, kDigits6},
    {3470, 3475, 6, kFixed, kDigits6},
    {3480, 3485, 6, kFixed, kDigits6},
    {3490, 3495, 6, kFixed, kDigits6},
    {3500, 3505, 6, kFixed, kDigits6},
    {3510, 3515, 6, kFixed, kDigits6},
    {3520, 3525, 6, kFixed, kDigits6},
    {3530, 3535, 6, kFixed, kDigits6},
    {3540, 3545, 6, kFixed, kDigits6},
    {3550, 3555, 6, kFixed, kDigits6},
    {3560, 3565, 6, kFixed, kDigits6},
    {3570, 3575, 6, kFixed, kDigits6},
    {3600, 3605, 6, kFixed, kDigits6},
    {3610, 3615, 6, kFixed, kDigits6},
    {3620, 3625, 6, kFixed, kDigits6},
    {3630, 3635, 6, kFixed, kDigits6},
    {3640, 3645, 6, kFixed, kDigits6},
    {3650, 3655, 6, kFixed, kDigits6},
    {3660, 3665, 6, kFixed, kDigits6},
    {3670, 3675, 6, kFixed, kDigits6},
    {3680, 3685, 6, kFixed, kDigits6},
    {3690, 3695, 6, kFixed, kDigits6},
    {3900, 3909, 15, kVariable, kPriceFixed},
    {3910, 3919, 18, kVariable, kPriceWithCurrency},
    {3920, 3929, 15, kVariable, kPriceFixed},
    {3930, 3939, 18, kVariable, kPriceWithCurrency},
    {3940, 3943, 4, kVariable, kDigits4},
    {7001, 7001, 13, kVariable, kDigits13},
    {7002, 7002, 30, kVariable, kText30},
    {7003, 7003, 10, kVariable, R"re((\d{10})$)re"},
    {7004, 7004, 4, kVariable, R"re((\d{0,4})$)re"},
    {7005, 7005, 12, kVariable, "(" GS1_CSET "{0,12})$"},
    {7006, 7006, 6, kVariable, kDigits6},
    {7007, 7007, 12, kVariable, R"re((\d{6,12})$)re"},
    {7008, 7008, 3, kVariable, "(" GS1_CSET "{0,3})$"},
    {7009, 7009, 10, kVariable, "(" GS1_CSET "{0,10})$"},
    {7010, 7010, 2, kVariable, "(" GS1_CSET "{0,2})$"},
    {7020, 7022, 20, kVariable, kText20},
    {7023, 7023, 30, kVariable, kText30},
    {7030, 7039, 30, kVariable, R"re((\d{3})()re" GS1_CSET "{0,27})$"},
    {7040, 7040, 4, kFixed, R"re((\d[!-"%-/0-9A-Z_a-z]{3})$)re"},
    {7230, 7239, 30, kVariable, "(" GS1_CSET "{2,30})$"},
    {7240, 7240, 20, kVariable, R"re(([!-"%-/0-9A-Z_a-z]{0,20})$)re"},
    {8001, 8001, 14, kVariable, kDigits14},
    {8002, 8002, 20, kVariable, kText20},
    {8003, 8003, 30, kVariable, R"re((\d{14})()re" GS1_CSET "{0,16})$"},
    {8004, 8004, 30, kVariable, kText30},
    {8005, 8005, 6, kVariable, kDigits6},
    {8006, 8006, 18, kVariable, R"re((\d{14})(\d{2})(\d{2})$)re"},
    {8007, 8007, 34, kVariable, "(" GS1_CSET "{0,34})$"},
    {8008, 8008, 12, kVariable, R"re((\d{8})(\d{0,4})$)re"},
    {8009, 8009, 50, kVariable, "(" GS1_CSET "{0,50})$"},
    {8010, 8010, 30, kVariable, R"re(([#-/0-9A-Z]{0,30})$)re"},
    {8011, 8011, 12, kVariable, R"re((\d{0,12})$)re"},
    {8012, 8012, 20, kVariable, kText20},
    {8013, 8013, 30, kVariable, kText30},
    {8017, 8018, 18, kVariable, kDigits18},
    {8019, 8019, 10, kVariable, R"re((\d{0,10})$)re"},
    {8020, 8020, 25, kVariable, "(" GS1_CSET "{0,25})$"},
    {8026, 8026, 18, kVariable, R"re((\d{14})(\d{2})(\d{2})$)re"},
    {8110, 8110, 70, kVariable, kText70},
    {8111, 8111, 4, kVariable, kDigits4},
    {8112, 8112, 70, kVariable, kText70},
    {8200, 8200, 70, kVariable, kText70},
};

#undef GS1_CSET

// The size of the array has to be known before it can be filled, so the ranges are walked once
// just to count.
constexpr size_t rowCount() {
  size_t count = 0;
  // The ends are inclusive, hence the + 1: 3100 to 3105 gives 6. A range with last below first
  // would wrap around, as the numbers are unsigned. The ranges add up to 480 rows, the number the
  // table test expects, so that test changes along with the ranges.
  for (const AiRange& range : kRanges) count += range.last - range.first + 1;
  return count;
}

// Walks the same ranges as rowCount(), so the index ends exactly at the array's size. Run at
// compile time, a write past the end would stop the build rather than corrupt memory.
constexpr auto expand() {
  std::array<GS1Parser::GS1TagDescription, rowCount()> rows{};
  size_t at = 0;
  for (const AiRange& range : kRanges)
    for (uint32_t ai = range.first; ai <= range.last; ++ai)
      rows[at++] = {ai, range.maxLength, range.variable ? 1u : 0u, range.pattern};
  // Gives the order by AI that the header promises, wherever a range is placed in the list. The
  // sort is not stable, which makes no difference while AIs are unique.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.ai < b.ai; });
  return rows;
}

// Being constexpr, the table is complete before any code runs and needs no locking. Its rows point
// at string literals, which live as long as the program.
constexpr auto kTable = expand();

}  // namespace

// The span only refers to kTable and copies nothing, so the array must keep static storage. The
// span hides the array's size from users of the header, so adding ranges leaves the declaration
// unchanged.
const std::span<const GS1Parser::GS1TagDescription> GS1Parser::GS1Tags{kTable};

}  // namespace Plix10::Utils
