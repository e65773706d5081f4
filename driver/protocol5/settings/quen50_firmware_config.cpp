// The firmware's own JSON description, read over the system channel in
// parts. The driver keeps one value of it, the generation: feature bits
// that later operations consult.
#include <string>

#include "driver/logging/logger.h"
#include "driver/params/json_reader.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/settings/firmware_generation.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr const char* kFirmwareConfigLogTag = "FiscalPrinter";
constexpr size_t kPartLength = 1024;
// A register that keeps answering full parts would otherwise be read
// forever; no real description comes near this size.
constexpr size_t kLongestConfig = 1024 * 1024;

}  // namespace

Json::Value Quen50FiscalPrinter::doGetJsonFwConfig() {
  std::wstring text;
  try {
    for (size_t offset = 0;; offset += kPartLength) {
      if (offset >= kLongestConfig) {
        Logger::instance().warn(kFirmwareConfigLogTag, L"Конфигурация ПО ККТ длиннее %d байт, не читаем её",
                                static_cast<int>(kLongestConfig));
        return Json::Value();
      }
      const Fields answer = querySystem(
          0x22, 0x41,
          {Utils::CmdBuf::fromNumberString(offset), Utils::CmdBuf::fromString(std::to_string(kPartLength))});
      if (answer.empty()) break;
      const std::wstring part = textField(answer, 0, Utils::Encodings::Cp866);
      if (part.empty()) break;
      text += part;
      if (part.size() < kPartLength) break;
    }
  } catch (const Utils::Exception&) {
    return Json::Value();
  }
  Json::Value config;
  if (!Utils::JsonUtils::parseJson(Utils::Encodings::wstr_to_utf8(text), config)) return Json::Value();
  return config;
}

void Quen50FiscalPrinter::readFirmwareGeneration() {
  firmwareGeneration_ = static_cast<int>(firmwareGenerationOf(doGetJsonFwConfig()));
}

}  // namespace Plix10::FiscalPrinter::Quen
