// Renewal of the fiscal storage's marking-check keys: by the register
// itself ("UR", then "US" until it finishes), or by the driver, which
// carries the storage's request (D0) to the keys server and the server's
// answer back to the storage (D1).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/frame/error_texts.h"
#include "driver/frame/operation_inputs.h"
#include "driver/logging/logger.h"
#include "driver/params/property.h"
#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/marking/fnm_keys_texts.h"
#include "driver/protocol5/startup/fnm_keys_updater.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr const char* kKeysUpdateLogTag = "FiscalPrinter";
constexpr uint8_t kStorageStatus = 0x30;
constexpr uint8_t kStorageRequest = 0xD0;
constexpr uint8_t kStorageAnswer = 0xD1;
constexpr uint8_t kStorageKeys = 0xD7;
constexpr int kDefaultTimeoutMs = 60000;
constexpr int kEmptyAnswersToStop = 5;
// Subtracting this from a wire code gives the storage's error number: 0x3453 becomes 0x23.
constexpr int kStorageErrorBase = 0x3430;
constexpr int kStorageAsksAgain = 0x3460;  // the storage's error 30h
constexpr int kTimedOutExtended = 125;
// The serial number is cut out of the status answer as bytes 10 to 25.
constexpr size_t kSerialOffset = 10;
constexpr size_t kSerialLength = 16;
// The smallest settings group that holds both the host and the port, whose indexes are 6 and 7.
constexpr int kAddressFields = 8;
constexpr size_t kHostField = 6;
constexpr size_t kPortField = 7;

using Clock = std::chrono::steady_clock;

Utils::CmdBuf text(const std::string& value) { return Utils::CmdBuf::fromString(value); }

std::string ascii(const Utils::CmdBuf& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Based on the steady clock, so a change of the system time neither shortens nor stretches a wait.
int elapsedMs(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

[[noreturn]] void keysServiceFailed(const std::wstring& description = L"") {
  throw Utils::Exception(LIBPLIX_ERROR_UPDATE_KEYS_SERVICE, description);
}

// A port the keys server can listen on, or the renewal's address error.
uint16_t portOf(const std::string& digits) {
  // Five digits at most, which also keeps the sum below far from overflowing an int.
  if (digits.empty() || digits.size() > 5) keysServiceFailed();
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') keysServiceFailed();
    port = port * 10 + (c - '0');
  }
  // Catches what passes the digit check but is no usable port, such as "0" or "65536".
  if (port < 1 || port > 65535) keysServiceFailed();
  return static_cast<uint16_t>(port);
}

// D0 takes the present time: year - 2000, month, day, hour, minute.
Utils::CmdBuf presentTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Utils::CmdBuf bytes;
  // The order is fixed by D0: 15.01.2026 10:30 becomes 1A 01 0F 0A 1E. tm counts years from 1900
  // and months from 0, hence the corrections.
  for (int value : {local.tm_year + 1900 - 2000, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min})
    bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

}  // namespace

// Starts the register's renewal and polls it until it finishes or the caller's timeout passes. If
// the register doesn't support this, the overload below does the work. A renewal that finished
// badly is reported in out, while a timeout and other errors are raised.
void Quen50FiscalPrinter::updateFnmKeys(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  const Utils::Property* printParam = lastParam(in, LIBPLIX_PARAM_PRINT_UPDATE_FNM_KEYS_REPORT);
  const Utils::Property* timeoutParam = lastParam(in, LIBPLIX_PARAM_TIMEOUT);
  const bool printReport = printParam && printParam->asBool();
  const int timeoutMs = timeoutParam ? static_cast<int>(timeoutParam->asInteger()) : kDefaultTimeoutMs;
  try {
    queryFiscal('U', 'R', {}, -1, ExchangeFlag::kSensitive);
    // Time counts from the accepted "UR". With a timeout of zero or less the loop is skipped, and
    // the call goes straight to "UD" and the timeout error.
    const Clock::time_point start = Clock::now();
    while (elapsedMs(start) < timeoutMs) {
      // The print flag travels with every poll, not with "UR".
      const Fields status = queryFiscal('U', 'S', {text(printReport ? "1" : "0")}, -1, ExchangeFlag::kSensitive);
      // Only a first field of "1" means finished; an empty answer or another value leads to one
      // more poll.
      if (!status.empty() && ascii(status[0]) == "1") {
        // A missing result field counts as 0, the same as a successful renewal.
        reportRegisterRenewal(status.size() > 1 ? std::atoi(ascii(status[1]).c_str()) : 0, out);
        return;
      }
      pause(fnmKeysTimings_.pollMs);
    }
  } catch (const Utils::Exception& error) {
    // The register cannot renew the keys itself: the driver does.
    if (error.code() != LIBPLIX_ERROR_NOT_SUPPORTED) throw;
    // Neither the print flag nor the caller's timeout is passed on: the driver's renewal is
    // limited by boundMs instead.
    updateFnmKeys(false, nullptr);
    return;
  }
  // Sent before the timeout is raised; if the register refuses "UD", that error reaches the caller
  // in place of the timeout.
  queryFiscal('U', 'D', {}, -1, ExchangeFlag::kSensitive);
  throw Utils::Exception(LIBPLIX_ERROR_UPDATE_KEYS_TIMEOUT, L"");
}

// The register's verdict is the caller's to judge: a failed renewal is
// reported in the outputs, not raised.
void Quen50FiscalPrinter::reportRegisterRenewal(int resultCode, Utils::Properties& out) {
  // The converter reports by throwing, so it is called for its exception: the catch turns that
  // into the two outputs. For 13408 the code is LIBPLIX_ERROR_UPDATE_KEYS_REQUIRED; a result that
  // raises nothing leaves out untouched.
  try {
    convertAndThrowError_50(resultCode);
  } catch (const Utils::Exception& error) {
    const std::wstring description = error.description().empty() ? defaultErrorText(error.code()) : error.description();
    out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_MARKING_SERVER_ERROR_CODE, error.code()));
    out.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_MARKING_SERVER_ERROR_DESCRIPTION, description));
  }
}

// Reads the address either from the register's settings or from the storage's answer to D7. A
// missing or malformed part raises the keys service error, but an empty host is returned as it is,
// for updateFnmKeys to refuse with its own text.
Quen50FiscalPrinter::KeysServerAddress Quen50FiscalPrinter::keysServerAddress(bool useStorageAddress) {
  KeysServerAddress address;
  if (!useStorageAddress) {
    const Fields group = querySystem(')', 'C');
    // Has to precede the indexing below, since a register may answer with fewer fields.
    if (group.size() < static_cast<size_t>(kAddressFields)) keysServiceFailed();
    address.host = group[kHostField].asString(Utils::Encodings::Cp866);
    address.port = portOf(ascii(group[kPortField]));
    return address;
  }
  Utils::CmdBuf answer = runFNCommand(kStorageKeys, Utils::CmdBuf(std::vector<uint8_t>{0x01}));
  if (answer.empty()) keysServiceFailed();
  // A closing zero would otherwise end up in the port's digits, and portOf would refuse the
  // address.
  if (answer[answer.size() - 1] == 0) answer.resize(answer.size() - 1);
  const std::wstring hostString = answer.asString(Utils::Encodings::Utf8);
  Logger& log = Logger::instance();
  if (log.isEnabled(kKeysUpdateLogTag, Logger::Info))
    log.info(kKeysUpdateLogTag, L"UpdateFnmKeys HostString: %ls", hostString.c_str());
  // "[scheme://]host:port": the last part is the port, the one before it
  // the host, its slashes dropped.
  std::vector<std::string> parts{std::string()};
  for (char c : ascii(answer)) {
    if (c == ':') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  // No colon at all, so host and port can't be told apart.
  if (parts.size() < 2) keysServiceFailed();
  std::string host = parts[parts.size() - 2];
  // For an empty host or one made of slashes alone the search gives npos, and min turns that into
  // the full length, so the host ends up empty.
  host.erase(0, std::min(host.size(), host.find_first_not_of('/')));
  address.host = Utils::Encodings::utf8_to_wstr(host);
  address.port = portOf(parts.back());
  if (log.isEnabled(kKeysUpdateLogTag, Logger::Info))
    log.info(kKeysUpdateLogTag, L"UpdateFnmKeys Host: %ls Port: %d", address.host.c_str(), address.port);
  return address;
}

// Repeats the exchange of request, server and storage until the storage takes an answer, five
// empty answers come in a row, an error is raised or boundMs has passed. description may be null;
// it is filled only when the storage's refusal can be put into words.
void Quen50FiscalPrinter::updateFnmKeys(bool useStorageAddress, std::wstring* description) {
  const KeysServerAddress address = keysServerAddress(useStorageAddress);
  if (address.host.empty()) keysServiceFailed(L"Задан некорректный адрес сервера обновления ключей");
  const Utils::CmdBuf status = runFNCommand(kStorageStatus, Utils::CmdBuf());
  const std::wstring serial = Utils::Encodings::utf8_to_wstr(ascii(status.mid(kSerialOffset, kSerialLength)));

  const Clock::time_point start = Clock::now();
  int emptyAnswers = 0;
  Ofd::FnmKeysUpdateResult last;
  while (true) {
    // Checked between rounds only, so an exchange already under way runs to its end and the whole
    // call can last somewhat longer than the bound.
    if (elapsedMs(start) >= fnmKeysTimings_.boundMs)
      throw Utils::Exception(LIBPLIX_ERROR_UPDATE_KEYS_SERVICE, kTimedOutExtended, L"Истёк таймаут обновления ключей");
    try {
      // A fresh request is fetched for each round, with the time of that round.
      const Fields requestAnswer =
          queryFiscal(kStoragePassThrough, kStorageRequest, {presentTime()}, -1, ExchangeFlag::kSensitive);
      const Utils::CmdBuf request = requestAnswer.empty() ? Utils::CmdBuf() : requestAnswer[0];
      // join() waits for the exchange, so the renewal blocks here. The result is kept outside the
      // loop because its code is judged after it.
      last = Ofd::FnmKeysUpdater::start(address.host, address.port, serial, request, fnmKeysTimings_.updater)->join();
      if (last.answer.empty()) {
        // An empty answer is not handed to the storage. The fifth in a row ends the loop, and the
        // last result's code then decides between an error and a quiet return.
        if (++emptyAnswers >= kEmptyAnswersToStop) break;
        continue;
      }
      emptyAnswers = 0;
      // A refusal leaves by exception, so the loop ends here only when the storage took the
      // answer.
      if (handOverKeysAnswer(last.answer, description)) break;
    } catch (const Utils::Exception& error) {
      // The storage asks for the whole exchange again, within the same bound.
      if (error.code() == LIBPLIX_ERROR_UPDATE_KEYS_REQUIRED) continue;
      throw;
    }
  }
  // Reached after an accepted answer as well as after five empty ones; a zero code ends both
  // without an error.
  if (last.code != 0) throw Utils::Exception(last.code, last.text);
}

// True when the storage took the answer; otherwise raises its refusal.
bool Quen50FiscalPrinter::handOverKeysAnswer(const Utils::CmdBuf& answer, std::wstring* description) {
  // With kAnyResult the refusal is not raised by the query itself, which leaves its code and its
  // bytes to be examined below.
  const Fields taken = queryFiscal(kStoragePassThrough, kStorageAnswer, {answer}, -1,
                                   ExchangeFlag::kAnyResult | ExchangeFlag::kSensitive);
  const int code = fiscal()->lastError();
  // Both values count as acceptance.
  if (code == 0 || code == 0x3030) return true;
  // Turned into a code of its own so that the loop in updateFnmKeys can tell "once more" from a
  // final refusal.
  if (code == kStorageAsksAgain) throw Utils::Exception(LIBPLIX_ERROR_UPDATE_KEYS_REQUIRED, L"");
  const int storageError = code - kStorageErrorBase;
  // The wording goes out through the pointer alone; the exception carries the storage's error
  // number and an empty text. Bytes without a known reading leave the caller's string as it was.
  if (description && !taken.empty()) {
    if (auto text = keysAnswerDescription(storageError, taken[0])) *description = *text;
  }
  throw Utils::Exception(LIBPLIX_ERROR_UPDATE_KEYS_SERVICE, storageError, L"");
}

// For callers to whom forbidden marking work is no failure. Other errors, such as a bad address or
// a lost connection, are still raised.
void Quen50FiscalPrinter::updateFnmKeysIfNeeded() {
  try {
    updateFnmKeys(false, nullptr);
  } catch (const Utils::Exception& error) {
    if (error.code() != LIBPLIX_ERROR_MARKING_WORK_DENIED) throw;
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
