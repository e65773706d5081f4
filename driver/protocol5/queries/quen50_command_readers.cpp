// Record lists that come from the register's command interface: a raw
// command's answer fields, a device script's result fields and the list of
// stored scripts.
#include <cstdio>
#include <ctime>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/quen50_record_readers.h"
#include "driver/utils/encodings.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kNoValueType = 0xFF;

Utils::CmdBuf bytesOf(const std::string& text) {
  return Utils::CmdBuf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string answerFieldText(const Utils::CmdBuf& field) {
  return std::string(reinterpret_cast<const char*>(field.constData()), field.size());
}

// "%d%m%y%H%M%S" of the value taken without a time-zone shift.
Utils::CmdBuf dateTimeField(time_t value) {
  bool ok = false;
  const struct tm fields = Utils::TimeUtils::timeToTm(value, &ok);
  if (!ok) throw Utils::Exception(LIBPLIX_ERROR_INVALID_DATE_TIME, L"");
  char text[32];
  const size_t length = std::strftime(text, sizeof(text), "%d%m%y%H%M%S", &fields);
  if (length == 0) throw Utils::Exception(LIBPLIX_ERROR_INVALID_DATE_TIME, L"");
  return bytesOf(std::string(text, length));
}

// One command field of a caller's value by its type; an unknown type adds
// no field.
void appendField(Fields& fields, const Utils::Property& value) {
  switch (value.type()) {
    case Utils::Property::TypeInteger:
    case Utils::Property::TypeDouble:
    case Utils::Property::TypeString:
      fields.push_back(bytesOf(Utils::Encodings::to_char(value.asString(), Utils::Encodings::Cp866)));
      return;
    case Utils::Property::TypeBool:
      fields.push_back(bytesOf(value.asBool() ? "1" : "0"));
      return;
    case Utils::Property::TypeArray:
      fields.push_back(value.asArray());
      return;
    case Utils::Property::TypeDateTime:
      fields.push_back(dateTimeField(value.asTime_t()));
      return;
    case kNoValueType:
      throw Utils::Exception(LIBPLIX_ERROR_UNSUPPORTED_CAST, L"");
    default:
      return;
  }
}

// Bit 0 of the script's flags set marks a script loaded by the user; a
// flags field that is not a plain number counts as 0.
bool isEmbedded(const Utils::CmdBuf& flagsField) {
  const std::string text = answerFieldText(flagsField);
  if (text.empty()) return true;
  unsigned long long flags = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return true;
    flags = flags * 10 + static_cast<unsigned>(c - '0');
    if (flags > 0xFFFFFFFFull) flags &= 0xFFFFFFFFull;
  }
  return (flags & 1u) == 0;
}

}  // namespace

void Quen50RunCommandReport::readAll() {
  Fields fields;
  for (const Utils::Property* value : inParams()) appendField(fields, *value);
  int resultCode = 0;
  const Fields answer =
      device_->doRunCommand(subsystem(), static_cast<uint8_t>(group()), static_cast<uint8_t>(command()), fields,
                            resultCode, timeout_, noAnswer_, true);
  answers_.clear();
  for (size_t i = 0; i < answer.size(); ++i) answers_.push_back(answer[i]);
  setErrorCode(resultCode);
}

void Quen50RunCommandReport::throwError(int32_t code) {
  try {
    convertAndThrowError_50(code);
  } catch (const Utils::Exception&) {
    throw;
  } catch (...) {
    throw Utils::Exception(LIBPLIX_ERROR_UNKNOWN, L"");
  }
}

void Quen50UserScriptReport::readAll() {
  const Fields answer = device_->doRunUserScript(id(), inParams(), kTimeoutMs);
  results_.clear();
  for (size_t i = 0; i < answer.size(); ++i) results_.push_back(answer[i]);
}

void Quen50ScriptsInfoReport::readAll() {
  records_.clear();
  for (int index = 0;; ++index) {
    if (index >= RecordLimits::kMaxScripts) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
    Fields answer;
    try {
      answer = device_->queryFiscal('Q', '4', {bytesOf(std::to_string(index))});
    } catch (const Utils::Exception& e) {
      if (e.code() == LIBPLIX_ERROR_INVALID_COMMAND_FORMAT) return;
      throw;
    }
    // A script is named, hashed and flagged; an answer without the three
    // is not one the list can describe.
    if (answer.size() < 3) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
    ScriptsInfo script;
    script.name = Utils::Encodings::utf8_to_wstr(answerFieldText(answer[0]));
    script.hash = answer[1];
    script.embedded = isEmbedded(answer[2]);
    records_.push_back(std::move(script));
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
