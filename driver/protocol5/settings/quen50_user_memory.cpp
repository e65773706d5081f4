// The register's user memory, a block of bytes applications read, write and
// then commit, and its stored scripts called by the application: run now,
// or held back as a print item until the next document.
#include <memory>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/param_tlv.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/settings/last_property.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// Operations above this are refused. Those up to it without a case of their own fall to the
// default branch and commit, so a new operation needs its own case.
constexpr uint32_t kLastOperation = LIBPLIX_UMO_COMMIT;
constexpr int kScriptTimeout = 300000;
// Result properties have consecutive ids starting at the first one, so this also bounds the ids
// written to the output.
constexpr size_t kScriptResults = 5;
const char kWriteUserData[] = "1001";

// Addresses and counts travel as decimal text, not as binary: 1024 is sent as the four characters
// "1024".
Utils::CmdBuf userMemoryDecimal(uint32_t value) { return Utils::CmdBuf::fromNumberString(value); }

// When an id occurs more than once the last one counts. The reference points into the caller's
// properties and is valid only as long as they are.
const Utils::Property& required(const Utils::Properties& in, int id) {
  const Utils::Property* value = lastProperty(in, id);
  if (value == nullptr) throw Utils::NoRequiredParamException(id);
  return *value;
}

}  // namespace

void Quen50FiscalPrinter::userMemoryOperation(const Utils::Properties& in, Utils::Properties& out,
                                              const Utils::Properties&) {
  // The value is unsigned, so a negative number from the caller becomes a very large one and the
  // upper bound alone refuses it.
  const uint32_t operation = required(in, LIBPLIX_PARAM_USER_MEMORY_OPERATION).asInteger();
  if (operation > kLastOperation) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  // Read only when called, so that asking for the size or committing does not demand an address.
  auto address = [&] { return required(in, LIBPLIX_PARAM_USER_MEMORY_ADDRESS).asInteger(); };
  switch (operation) {
    case LIBPLIX_UMO_GET_SIZE: {
      const Fields answer = queryFiscal('Q', 'A');
      // Must come before field 0 is read, since the answer may have no fields.
      requireFields(answer, 1);
      out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_COUNT, numberField(answer, 0)));
      return;
    }
    case LIBPLIX_UMO_READ_DATA: {
      // Address and count are both fetched before the query, so a missing one fails the call with
      // nothing sent. If both are missing, the address is the one reported.
      const uint32_t from = address();
      const uint32_t count = required(in, LIBPLIX_PARAM_COUNT).asInteger();
      out.append(
          std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_USER_MEMORY_DATA, doReadUserMemoryData(from, count)));
      return;
    }
    case LIBPLIX_UMO_WRITE_DATA: {
      const uint32_t to = address();
      // The data is looked up before the write starts; without it the exception leaves the memory
      // untouched.
      doWriteUserMemoryData(to, required(in, LIBPLIX_PARAM_USER_MEMORY_DATA).asArray());
      return;
    }
    case LIBPLIX_UMO_READ_STRING:
      out.append(
          std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_USER_MEMORY_STRING, doReadUserMemoryString(address())));
      return;
    case LIBPLIX_UMO_WRITE_STRING: {
      const uint32_t to = address();
      doWriteUserMemoryString(to, required(in, LIBPLIX_PARAM_USER_MEMORY_STRING).asString());
      return;
    }
    default:
      // Commit. The write operations do not send this themselves, so an application can make
      // several writes and commit once.
      queryFiscal('Q', 'D');
      return;
  }
}

Utils::CmdBuf Quen50FiscalPrinter::doReadUserMemoryData(uint32_t address, uint32_t count) {
  const Fields answer = queryFiscal('Q', 'B', {userMemoryDecimal(address), userMemoryDecimal(count)});
  requireFields(answer, 1);
  return answer[0];
}

void Quen50FiscalPrinter::doWriteUserMemoryData(uint32_t address, const Utils::CmdBuf& data) {
  queryFiscal('Q', 'C', {userMemoryDecimal(address), data});
}

// Decodes with Cp866, the encoding the string write uses; the two must stay the same or text would
// not read back as written.
std::wstring Quen50FiscalPrinter::doReadUserMemoryString(uint32_t address) {
  const Fields answer = queryFiscal('Q', 'E', {userMemoryDecimal(address)});
  requireFields(answer, 1);
  return textField(answer, 0, Utils::Encodings::Cp866);
}

void Quen50FiscalPrinter::doWriteUserMemoryString(uint32_t address, const std::wstring& text) {
  queryFiscal('Q', 'F', {userMemoryDecimal(address), Utils::CmdBuf::fromString(text, Utils::Encodings::Cp866)});
}

void Quen50FiscalPrinter::callScript(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  const std::wstring id = required(in, LIBPLIX_PARAM_USER_SCRIPT_ID).asString();
  const Utils::Property* parameter = lastProperty(in, LIBPLIX_PARAM_USER_SCRIPT_PARAMETER);
  const Utils::Property* deferValue = lastProperty(in, LIBPLIX_PARAM_DEFER);
  const int defer = deferValue ? static_cast<int>(deferValue->asInteger()) : LIBPLIX_DEFER_NONE;
  // Built before the deferral is looked at, so a script run now and one held back get the same id
  // and parameters. A missing parameter becomes an empty buffer.
  auto item = std::make_unique<Receipt::ItemScript>(Utils::Encodings::wstr_to_utf8(id),
                                                    parameter ? parameter->asArray() : Utils::CmdBuf());
  // A queued script has not run yet, so the call returns without any result properties.
  if (defer == LIBPLIX_DEFER_PRE) {
    itemQueues_.preItems.push_back(std::move(item));
  } else if (defer == LIBPLIX_DEFER_POST) {
    itemQueues_.postItems.push_back(std::move(item));
  } else if (defer == LIBPLIX_DEFER_NONE) {
    const Fields answer = doRunUserScript(item->id(), item->params(), kScriptTimeout);
    // Copies as many results as there are, up to five: two fields give two properties, seven give
    // the first five.
    for (size_t i = 0; i < answer.size() && i < kScriptResults; ++i) {
      out.append(std::make_unique<Utils::ScriptResultProperty>(LIBPLIX_PARAM_USER_SCRIPT_RESULT_1 + static_cast<int>(i),
                                                               answer[i]));
    }
  }
}

// The value is packed with its id into one TLV, which is the script's only parameter. The script's
// answer is not used; a failure shows only as an exception.
void Quen50FiscalPrinter::doWriteUserDataWithScript(uint16_t id, const Utils::CmdBuf& value) {
  doRunUserScript(kWriteUserData, ParamTLV(id, value).encode(), -1);
}

// Converts to bytes and hands over to the buffer overload, so the packing is done in one place.
void Quen50FiscalPrinter::doWriteUserDataWithScript(uint16_t id, const std::wstring& value) {
  doWriteUserDataWithScript(id, Utils::CmdBuf::fromString(value, Utils::Encodings::Cp866));
}

// The number is stored as its text form, not as binary.
void Quen50FiscalPrinter::doWriteUserDataWithScript(uint16_t id, const Utils::Number& value) {
  doWriteUserDataWithScript(id, Utils::CmdBuf::fromString(value.toString()));
}

}  // namespace Plix10::FiscalPrinter::Quen
