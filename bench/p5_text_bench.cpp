// Text printing against the simulated register in process, answering at
// once: a 2 KiB text wrapped at 48 characters per line, in microseconds per
// printed line beside the time the line's command takes on a 115200-baud
// wire (about 87 us per byte, command bytes only, without the frame).
// And the cliché markup: ten lines translated to escape text, the escape
// text read back, and the whole ")D" read of a ten-line cliché.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/protocol5/link/quen50_command_codec.h"
#include "driver/protocol5/settings/cliche_markup.h"

namespace {

using Plix10::FiscalPrinter::Quen::LinkTest::ModelDevice;
using Plix10::FiscalPrinter::Quen::LinkTest::Wire;

constexpr int kRegisterModel = 57;
constexpr double kWireMicrosPerByte = 1e6 * 10 / 115200;  // 8 data bits, start and stop

// About 2 KiB of words of shop text.
std::wstring twoKilobyteText() {
  // One pass over these ten words adds 46 characters, the space after each included.
  const std::wstring words[] = {L"Молоко", L"3.2%", L"1", L"л", L"x", L"2", L"=", L"178.00", L"Хлеб", L"бородинский"};
  std::wstring text;
  // The length is checked before each word and counts wide characters, not bytes, so the text runs
  // slightly past 2048: 44 full passes give 2024 characters, seven more words give 2046, and the
  // next, "178.00 ", ends it at 2053.
  for (size_t i = 0; text.size() < 2048; ++i) text += words[i % 10] + L" ";
  return text;
}

// The prepare, parse and load benchmarks share these lines, so their times describe the same
// cliché and can be compared.
std::vector<std::wstring> tenClicheLines() {
  return {L"⇌»О»О»О «Ромашка»",
          L"⇌г. Москва, ул. Садовая, д. 1",
          L"⇌ИНН 7701234567",
          L"================================",
          L"⇇Кассир: Иванова ⇉Смена 12",
          L"¶3,center¶",
          L"↓05↓⤊1⤊Телефон: +7 495 000-00-00",
          L"⇌www.example.ru",
          L"Спасибо за покупку!",
          L"--------------------------------"};
}

void BM_PrintTextWrappedAt48(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  ModelDevice rig;
  Plix10::FiscalPrinter::Quen::Quen50FiscalPrinter& device = rig.start(Wire::InProcess, kRegisterModel);
  Plix10::Utils::Properties in, out, user;
  in.append(std::make_unique<Plix10::Utils::StringProperty>(LIBPLIX_PARAM_TEXT, twoKilobyteText()));
  in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_TEXT_WRAP, LIBPLIX_TW_WORDS));
  // These three totals run over all iterations and are divided only after the loop.
  size_t lines = 0;
  size_t commandBytes = 0;
  double micros = 0;
  for (auto _ : state) {
    // The printed lines are emptied before each pass because they are counted after it; lines left
    // from an earlier pass would be counted again. This happens before the clock starts.
    rig.model.with([](P5Sim::RegisterState& s) {
      s.print.lines.clear();
      s.print.printout.clear();
    });
    // The recorded traffic is dropped too, so that it does not grow with the number of iterations.
    rig.reg.clearReceived();
    rig.layer.clearCommands();
    // Only printText lies between the two clock readings. The framework's own time for this
    // benchmark also covers the clearing above and the encoding below, so the per-line counters
    // are the figures to use for the driver's cost.
    const auto start = std::chrono::steady_clock::now();
    device.printText(in, out, user);
    micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const auto printed = rig.model.state().print.lines;
    lines += printed.size();
    for (const auto& line : printed) {
      // Each printed line is encoded again as a command of its own just to learn its size; nothing
      // is sent here. If the driver's fields for a text line change, these must follow, or the
      // wire time will be off.
      Plix10::FiscalPrinter::Quen::Fields fields{
          Plix10::Utils::CmdBuf::fromString(std::string("0")), Plix10::Utils::CmdBuf(line.text),
          Plix10::Utils::CmdBuf::fromString(std::string("1")), Plix10::Utils::CmdBuf::fromString(std::string("0"))};
      commandBytes += Plix10::FiscalPrinter::Quen::encodeCommand('P', 'A', fields).size();
    }
  }
  // Done ahead of the early return, so that both ways out pass through it.
  in.reset();
  // With no printed line the divisions below would be by zero, so the run ends without counters.
  if (lines == 0) return;
  const double perLine = micros / static_cast<double>(lines);
  const double wirePerLine = kWireMicrosPerByte * static_cast<double>(commandBytes) / static_cast<double>(lines);
  state.counters["lines_per_text"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
  state.counters["us_per_line"] = perLine;
  state.counters["wire_us_per_line"] = wirePerLine;
  // For example, a line of 50 command bytes takes about 4340 us on the wire, so 43.4 us of driver
  // time per line is a share of 1 percent.
  state.counters["share_percent"] = 100.0 * perLine / wirePerLine;
}
BENCHMARK(BM_PrintTextWrappedAt48)->Unit(benchmark::kMillisecond);

void BM_PrepareTenClicheLines(benchmark::State& state) {
  const std::vector<std::wstring> lines = tenClicheLines();
  for (auto _ : state) {
    for (const std::wstring& line : lines) {
      std::wstring escapes = Plix10::FiscalPrinter::Quen::prepareClicheLine(line, 576);
      benchmark::DoNotOptimize(escapes);
    }
  }
}
BENCHMARK(BM_PrepareTenClicheLines);

// Joins the prepared lines into one text. The separator is two characters, a backslash and the
// letter n, not a line break, and it follows the last line as well.
std::wstring tenLineClicheText() {
  std::wstring text;
  for (const std::wstring& line : tenClicheLines())
    text += Plix10::FiscalPrinter::Quen::prepareClicheLine(line, 576) + L"\\n";
  return text;
}

void BM_ParseTenLineCliche(benchmark::State& state) {
  // Built before the loop, so preparing the lines is not part of the parse time.
  const std::wstring text = tenLineClicheText();
  for (auto _ : state) {
    std::vector<std::wstring> lines = Plix10::FiscalPrinter::Quen::parseClicheText(text);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_ParseTenLineCliche);

// The whole read: ")D" over the in-process link, then the parse.
void BM_LoadTenLineCliche(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  ModelDevice rig;
  Plix10::FiscalPrinter::Quen::Quen50FiscalPrinter& device = rig.start(Wire::InProcess, kRegisterModel);
  const std::wstring text = tenLineClicheText();
  // The simulated register holds the cliché as Cp866 bytes, so the text is encoded once here,
  // before the first read.
  rig.model.with([&](P5Sim::RegisterState& s) {
    s.cliche.text = Plix10::Utils::CmdBuf::fromString(text, Plix10::Utils::Encodings::Cp866).buffer();
  });
  int reads = 0;
  for (auto _ : state) {
    std::vector<std::wstring> lines = device.loadCliche();
    benchmark::DoNotOptimize(lines);
    // The recorded traffic has to be dropped now and then or it would grow with every read. The
    // clearing falls inside the measured loop, so it is done after reads 256, 512 and so on, which
    // spreads its cost thinly.
    if (++reads % 256 == 0) {
      rig.reg.clearReceived();
      rig.layer.clearCommands();
    }
  }
}
BENCHMARK(BM_LoadTenLineCliche)->Unit(benchmark::kMicrosecond);

}  // namespace
