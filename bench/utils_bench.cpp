// Costs of the driver's everyday utilities: the decimal arithmetic behind
// every sum, price and quantity of a receipt.
#include <benchmark/benchmark.h>

#include "driver/utils/number.h"

namespace {

using Plix10::Utils::Number;

// Measures decimal operations and then text conversions, one at a time. Operands and texts are
// prepared before each timed loop, and every result goes through DoNotOptimize so that the work
// cannot be dropped as unused. The conversion benchmarks all start from receiptText: one times the
// full round trip, the other four its stages, each fed with the form of the text that its stage
// takes.
void BM_NumberAdd(benchmark::State& state) {
  // The operands have two and four decimal places, so the sum, 1307.7178, has to bring them to a
  // common scale.
  Number a("73.15"), b("1234.5678");
  for (auto _ : state) {
    Number sum = a + b;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_NumberAdd);

void BM_NumberMultiply(benchmark::State& state) {
  // The exact product is 100.58125, five decimal places from factors with two and three.
  Number price("73.15"), quantity("1.375");
  for (auto _ : state) {
    Number product = price * quantity;
    benchmark::DoNotOptimize(product);
  }
}
BENCHMARK(BM_NumberMultiply);

void BM_NumberDivide(benchmark::State& state) {
  // 1000 / 3 has no finite decimal form, so the division cannot end early on an exact quotient.
  Number sum("1000"), count(3);
  for (auto _ : state) {
    Number quotient = sum / count;
    benchmark::DoNotOptimize(quotient);
  }
}
BENCHMARK(BM_NumberDivide);

void BM_NumberRound2(benchmark::State& state) {
  Number amount("100.578125");
  for (auto _ : state) {
    Number rounded = amount.round(2);
    benchmark::DoNotOptimize(rounded);
  }
}
BENCHMARK(BM_NumberRound2);

}  // namespace

// UTF-8 -> CP866 -> UTF-8 of a receipt: the way a text attribute travels from
// the C interface to the register and its echo back.
#include <string>

#include <benchmark/benchmark.h>

#include "driver/utils/encodings.h"

namespace {

using Plix10::Utils::Encodings;

// About 4 KiB of UTF-8: a receipt's lines repeated, cut at a whole character.
std::string receiptText() {
  // Letters here take two bytes in UTF-8, № three and ASCII one. CP866 has a code for № but none
  // for the quotes « and », so the round trip need not give back the same text; nothing here
  // compares the two.
  const std::wstring lines[] = {
      L"ООО «Ромашка»  ИНН 7701234567\n",
      L"Кассовый чек №1234  Приход  Смена 56\n",
      L"Молоко пастеризованное 3,2% 1 л   2 х 89.90 = 179.80\n",
      L"Хлеб «Бородинский» нарезка 400 г   1 х 54.00 = 54.00\n",
      L"Сыр «Российский» весовой 0.347 кг х 699.00 = 242.55\n",
      L"НДС 10%                                       = 43.30\n",
      L"ИТОГ                                          = 476.35\n",
      L"Безналичными                                  = 476.35\n",
      L"Кассир: Иванова Мария Петровна  Спасибо за покупку!\n",
  };
  std::wstring text;
  std::string utf8;
  // The index wraps round the lines until the text is full. The usual way out is the return
  // inside; this condition ends the loop only when a line finishes at exactly 4096 bytes.
  for (size_t i = 0; utf8.size() < 4096; ++i) {
    const std::wstring& line = lines[i % std::size(lines)];
    for (wchar_t c : line) {
      std::string next = Encodings::wstr_to_utf8(std::wstring(1, c));
      // Checked before appending, so a character is never split: at 4095 bytes a two-byte letter
      // would make 4097, and the text stays at 4095.
      if (utf8.size() + next.size() > 4096) return utf8;
      utf8 += next;
    }
  }
  return utf8;
}

void BM_Utf8ToCp866ToUtf8(benchmark::State& state) {
  const std::string input = receiptText();
  for (auto _ : state) {
    // Both directions go through wide characters, so one pass makes four conversions.
    std::string cp866 = Encodings::to_char(Encodings::to_wchar(input, Encodings::Utf8), Encodings::Cp866);
    std::string back = Encodings::to_char(Encodings::to_wchar(cp866, Encodings::Cp866), Encodings::Utf8);
    benchmark::DoNotOptimize(back);
  }
  // Counts the UTF-8 input once per round trip, not once per conversion.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_Utf8ToCp866ToUtf8);

// The stages apart, to see where the time goes.
void BM_Utf8ToWide(benchmark::State& state) {
  const std::string input = receiptText();
  for (auto _ : state) benchmark::DoNotOptimize(Encodings::to_wchar(input, Encodings::Utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_Utf8ToWide);

void BM_WideToCp866(benchmark::State& state) {
  const std::wstring wide = Encodings::to_wchar(receiptText(), Encodings::Utf8);
  for (auto _ : state) benchmark::DoNotOptimize(Encodings::to_char(wide, Encodings::Cp866));
  // Items are wide characters, so this rate does not compare directly with the UTF-8 byte rate
  // above.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(wide.size()));
}
BENCHMARK(BM_WideToCp866);

void BM_Cp866ToWide(benchmark::State& state) {
  const std::string cp866 = Encodings::to_char(Encodings::to_wchar(receiptText(), Encodings::Utf8), Encodings::Cp866);
  for (auto _ : state) benchmark::DoNotOptimize(Encodings::to_wchar(cp866, Encodings::Cp866));
  // CP866 uses one byte per character, so the byte count is also the character count.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(cp866.size()));
}
BENCHMARK(BM_Cp866ToWide);

void BM_WideToUtf8(benchmark::State& state) {
  const std::wstring wide = Encodings::to_wchar(receiptText(), Encodings::Utf8);
  for (auto _ : state) benchmark::DoNotOptimize(Encodings::wstr_to_utf8(wide));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(wide.size()));
}
BENCHMARK(BM_WideToUtf8);

}  // namespace
