// The open record lists of the device object: which reader a records type
// makes, and the table of lists by records id.
#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/frame/operation_inputs.h"
#include "driver/platform/os_files.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/quen50_record_readers.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Chunk size handed to the firmware reader when the caller names none. It is separate from that
// reader's own kBlockSize, though both are 256.
constexpr uint32_t kDefaultFirmwareChunk = 256;

int32_t intParam(const Utils::Properties& in, int32_t id) {
  return static_cast<int32_t>(requiredParam(in, id).asInteger());
}

// A view of every raw-command field in input order; the reader copies them.
Utils::Properties commandFields(const Utils::Properties& in) {
  Utils::Properties fields;
  for (Utils::Property* value : in.values) {
    // The same pointers are shared with the input list, so the result must not outlive it.
    if (value->id() == LIBPLIX_PARAM_COMMAND_BUFFER) fields.values.push_back(value);
  }
  return fields;
}

// Subsystem, group and code are required and looked up in that order. Timeout and the no-answer
// flag are optional: -1 stands for no timeout given, and a missing flag means an answer is
// expected.
std::unique_ptr<AbstractReport> makeRunCommandReader(Quen50FiscalPrinter* device, const Utils::Properties& in) {
  const int32_t subsystem = intParam(in, LIBPLIX_PARAM_COMMAND_SUBSYSTEM);
  const int32_t group = intParam(in, LIBPLIX_PARAM_COMMAND_GROUP);
  const int32_t code = intParam(in, LIBPLIX_PARAM_COMMAND_CODE);
  const Utils::Property* timeout = lastParam(in, LIBPLIX_PARAM_TIMEOUT_ENQ);
  const Utils::Property* noAnswer = lastParam(in, LIBPLIX_PARAM_NO_NEED_ANSWER);
  return std::make_unique<Quen50RunCommandReport>(device, subsystem, group, code, commandFields(in),
                                                  timeout ? static_cast<int32_t>(timeout->asInteger()) : -1,
                                                  noAnswer && noAnswer->asBool());
}

// Only builds the reader. Parameters are looked up here, before beginReadRecords enters anything
// in the table, so a missing one leaves no open list behind.
std::unique_ptr<AbstractReport> makeReader(Quen50FiscalPrinter* device, const Utils::Properties& in) {
  switch (intParam(in, LIBPLIX_PARAM_RECORDS_TYPE)) {
    case LIBPLIX_RT_FN_DOCUMENT_TLVS:
      return std::make_unique<Quen50DocumentTLVSReport>(device, intParam(in, LIBPLIX_PARAM_DOCUMENT_NUMBER));
    case LIBPLIX_RT_EXEC_USER_SCRIPT: {
      const std::string id =
          Utils::Encodings::to_char(requiredParam(in, LIBPLIX_PARAM_USER_SCRIPT_ID).asString(), Utils::Encodings::Utf8);
      const Utils::Property* params = lastParam(in, LIBPLIX_PARAM_USER_SCRIPT_PARAMETER);
      // A script without a parameter gets an empty buffer.
      return std::make_unique<Quen50UserScriptReport>(device, id, params ? params->asArray() : Utils::CmdBuf());
    }
    case LIBPLIX_RT_FIRMWARE: {
      const Utils::Property* chunk = lastParam(in, LIBPLIX_PARAM_FIRMWARE_CHUNK_SIZE);
      return std::make_unique<Quen50DownloadFirmwareReport>(device, chunk ? chunk->asInteger() : kDefaultFirmwareChunk);
    }
    case LIBPLIX_RT_FN_REGISTRATION_TLVS:
      return std::make_unique<Quen50RegistrationTLVSReport>(device, intParam(in, LIBPLIX_PARAM_REGISTRATION_NUMBER));
    case LIBPLIX_RT_PARSE_COMPLEX_ATTR:
      // Works on the bytes passed in by the caller, hence the only reader made without the device.
      return std::make_unique<ComplexAttributeReport>(requiredParam(in, LIBPLIX_PARAM_TAG_VALUE).asArray());
    case LIBPLIX_RT_FN_SUM_COUNTERS:
      return std::make_unique<Quen50FnSumCountersReport>(device, intParam(in, LIBPLIX_PARAM_FN_COUNTERS_TYPE));
    case LIBPLIX_RT_FN_QUANTITY_COUNTERS:
      return std::make_unique<Quen50FnQuantityCountersReport>(device, intParam(in, LIBPLIX_PARAM_FN_COUNTERS_TYPE));
    case LIBPLIX_RT_FN_UNSENT_DOCS_COUNTERS:
      return std::make_unique<Quen50FnUnsentCountersReport>(device);
    case LIBPLIX_RT_SETTINGS:
      return std::make_unique<SettingsReport>(device);
    case LIBPLIX_RT_RUN_COMMAND:
      return makeRunCommandReader(device, in);
    case LIBPLIX_RT_SCRIPTS_INFO:
      return std::make_unique<Quen50ScriptsInfoReport>(device);
    default:
      throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  }
}

// An id that is present is used as given, even if it names no list; only a missing one falls back
// to the list begun last.
std::wstring recordsIdOf(const Utils::Properties& in, const std::wstring& lastId) {
  const Utils::Property* id = lastParam(in, LIBPLIX_PARAM_RECORDS_ID);
  return id ? id->asString() : lastId;
}

}  // namespace

// Several lists can be open at once, each under its own id. The reader is entered in the table
// first and then begun, which is when it reads its data from the register.
void Quen50FiscalPrinter::beginReadRecords(const Utils::Properties& in, Utils::Properties& out,
                                           const Utils::Properties&) {
  std::unique_ptr<AbstractReport> reader = makeReader(this, in);
  const std::wstring id = Utils::OSUtils::generateUniqueString(reader.get());
  // The move below leaves the unique_ptr empty, but the reader itself stays where it is, so this
  // reference remains valid while the entry exists.
  AbstractReport& entered = *reader;
  recordLists_[id] = std::move(reader);
  try {
    entered.beginReport(out);
  } catch (...) {
    // The id was never handed out: nobody could end this list.
    recordLists_.erase(id);
    throw;
  }
  // Reached only when the list has begun. After a failure, calls without an id still go to the
  // list begun before.
  out.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_RECORDS_ID, id));
  lastRecordsId_ = id;
}

// An exception from nextRecord leaves the list in the table, so it still has to be closed with
// endReadRecords.
void Quen50FiscalPrinter::readNextRecord(const Utils::Properties& in, Utils::Properties& out,
                                         const Utils::Properties&) {
  const auto found = recordLists_.find(recordsIdOf(in, lastRecordsId_));
  if (found == recordLists_.end()) throw Utils::Exception(LIBPLIX_ERROR_INVALID_RECORDS_ID, L"");
  found->second->nextRecord(out);
}

void Quen50FiscalPrinter::endReadRecords(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const auto found = recordLists_.find(recordsIdOf(in, lastRecordsId_));
  if (found == recordLists_.end()) throw Utils::Exception(LIBPLIX_ERROR_INVALID_RECORDS_ID, L"");
  // Ended before it is erased: if endReport throws, the entry stays and the caller can try again.
  found->second->endReport();
  // lastRecordsId_ keeps the ended id. A further call without an id then fails with
  // LIBPLIX_ERROR_INVALID_RECORDS_ID and does not fall back to an older list that is still open.
  recordLists_.erase(found);
}

}  // namespace Plix10::FiscalPrinter::Quen
