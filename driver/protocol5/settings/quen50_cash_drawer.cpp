// The cash drawer and the beeper. The register drives both on command; on
// two host terminals the drawer hangs on the host itself and the driver
// pulses its GPIO lines instead.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/settings/last_property.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kDrawerAnswerMargin = 5000;
constexpr int kOpenPulse = 100;
constexpr int kPowerHold = 300;

void drawerSleepFor(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

int intParameter(const Utils::Properties& in, int id, int defaultValue) {
  const Utils::Property* value = lastProperty(in, id);
  return value ? static_cast<int>(value->asInteger()) : defaultValue;
}

// A GPIO line that cannot be written is skipped: the host drawer reports
// no errors.
void writeLine(std::ofstream& line, const char* value) {
  if (!line.is_open()) return;
  line << value;
  line.flush();
}

}  // namespace

void Quen50FiscalPrinter::openDrawer(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  doOpenDrawer(intParameter(in, LIBPLIX_PARAM_DRAWER_ON_TIMEOUT, 0));
}

void Quen50FiscalPrinter::doOpenDrawer(int onTime) {
  if (!isKavroTerminalB() && !isKavroTerminalC()) {
    queryFiscal('q', '2',
                {Utils::CmdBuf::fromString(std::string("0")), Utils::CmdBuf::fromString(std::to_string(onTime))},
                onTime + kDrawerAnswerMargin);
    return;
  }
  const Sleep pause = sleep_ ? sleep_ : drawerSleepFor;
  std::ofstream power(gpioFolder_ + "/cash_box_power_en");
  writeLine(power, "1");
  std::ofstream open(gpioFolder_ + "/cash_box_open");
  writeLine(open, "0");
  pause(kOpenPulse);
  writeLine(open, "1");
  open.close();
  pause(kPowerHold);
  writeLine(power, "0");
}

bool Quen50FiscalPrinter::isDrawerOpened() {
  bool opened = true;
  if (isKavroTerminalB() || isKavroTerminalC()) {
    // A state line that cannot be read counts as open.
    std::ifstream state(gpioFolder_ + "/cash_box_state");
    char first = 0;
    if (state.get(first)) opened = first != '0';
  } else {
    const Fields answer = queryFiscal('q', '1');
    opened = !answer.empty() && answer[0].asCString() == "1";
  }
  return settings().InvertCashDrawerStatus ? !opened : opened;
}

void Quen50FiscalPrinter::beep(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  doBeep(intParameter(in, LIBPLIX_PARAM_FREQUENCY, 440), intParameter(in, LIBPLIX_PARAM_DURATION, 100));
}

void Quen50FiscalPrinter::doBeep(int frequency, int duration) {
  queryFiscal(
      'q', '3',
      {Utils::CmdBuf::fromString(std::to_string(frequency)), Utils::CmdBuf::fromString(std::to_string(duration))});
  // The next command would cut the tone short.
  (sleep_ ? sleep_ : drawerSleepFor)(duration > 0 ? duration : 0);
}

}  // namespace Plix10::FiscalPrinter::Quen
