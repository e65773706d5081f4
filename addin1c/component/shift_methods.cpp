// The branches of the shift, status and report methods: a task for what the
// register prints or changes, and the queries that fill the XML 1C reads.
// Reads marked as guarded keep their defaults when the register cannot
// answer them: the shift is already opened or closed by then, and 1C must
// hear that it was.
#include <vector>

#include <tinyxml2.h>

#include "addin1c/component/method_steps.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/component/shift_outputs.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/party_conversions.h"
#include "addin1c/text_conversions.h"
#include "addin1c/value_conversions.h"
#include "addin1c/variants.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// Stands in when a task's result has no date. It goes through localDateTime like a real one, so 1C
// gets the same format either way.
const char* const kEpoch = "1970-01-01T00:00:00+00:00";

// Any failure inside leaves what the read had set before it: its defaults.
template <class Read>
void guarded(Read read) {
  // How much survives depends on the lambda. One that assigns the result of a single call changes
  // nothing if that call throws, while one that sets several fields in turn keeps those set before
  // the throw.
  try {
    read();
  } catch (...) {
  }
}

// Only opening and closing a shift pass mayBeElectronic as true; for the X report and the exchange
// report PrintRequired has no effect. A missing attribute reads as empty text and so keeps the
// paper.
Json::Value shiftTask(const char* type, const tinyxml2::XMLElement* parameters, bool mayBeElectronic) {
  Json::Value task;
  task["type"] = type;
  setJsonValue(task, "operator", operatorToJson(parameters));
  // Only the exact text: any other spelling keeps the printed report.
  if (mayBeElectronic && safeAttribute(parameters, "PrintRequired", "") == "false") task["electronically"] = true;
  return task;
}

// Guarded inside, so callers use it without a guard of their own. The output's names differ from
// the driver's: error carries the need for replacement and fail the exhausted resource.
FnFlags readFnFlags(Plix10Library& lib, void* handle) {
  FnFlags flags;
  guarded([&] {
    fnQuery(lib, handle, LIBPLIX_FNDT_FN_INFO);
    flags.error = lib.getParamBool(handle, LIBPLIX_PARAM_FN_NEED_REPLACEMENT);
    flags.overflow = lib.getParamBool(handle, LIBPLIX_PARAM_FN_MEMORY_OVERFLOW);
    flags.fail = lib.getParamBool(handle, LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED);
  });
  return flags;
}

// Fills a local value and hands it over only when complete, so a caller that guards the call keeps
// its own defaults whole. It throws on failure, which getCurrentStatus lets through and closeShift
// does not.
Backlog readBacklog(Plix10Library& lib, void* handle) {
  fnQuery(lib, handle, LIBPLIX_FNDT_OFD_EXCHANGE_STATUS);
  Backlog backlog;
  backlog.count = static_cast<unsigned>(lib.getParamInt(handle, LIBPLIX_PARAM_DOCUMENTS_COUNT));
  backlog.firstNumber = static_cast<unsigned>(lib.getParamInt(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER));
  backlog.firstDateTime = lib.getParamDateTimeAsString(handle, LIBPLIX_PARAM_DATE_TIME);
  return backlog;
}

double readCashBalance(Plix10Library& lib, void* handle) {
  query(lib, handle, LIBPLIX_DT_CASH_SUM);
  return lib.getParamDouble(handle, LIBPLIX_PARAM_SUM);
}

int readFfdVersion(Plix10Library& lib, void* handle) {
  fnQuery(lib, handle, LIBPLIX_FNDT_FFD_VERSIONS);
  return lib.getParamInt(handle, LIBPLIX_PARAM_FFD_VERSION);
}

// The four blocks, each an unattached CountersOperationTypeN with its
// Parameters child; the output functions attach them.
struct Counters {
  // Index 0 makes CountersOperationType1 and index 3 CountersOperationType4. The elements belong
  // to the document, so it must outlive the use of these pointers. A block that gets no counters
  // keeps a Parameters child without attributes.
  explicit Counters(tinyxml2::XMLDocument& document) {
    for (int i = 0; i < 4; ++i) {
      std::string name = "CountersOperationType" + std::to_string(i + 1);
      blocks.blocks[i] = document.NewElement(name.c_str());
      parameters[i] = document.NewElement("Parameters");
      blocks.blocks[i]->InsertEndChild(parameters[i]);
    }
  }
  void setChecks(int block, unsigned count, double sum) {
    parameters[block]->SetAttribute("CheckCount", count);
    parameters[block]->SetAttribute("TotalChecksAmount", sumText(sum).c_str());
  }
  void setCorrections(int block, unsigned count, double sum) {
    parameters[block]->SetAttribute("CorrectionCheckCount", count);
    parameters[block]->SetAttribute("TotalCorrectionChecksAmount", sumText(sum).c_str());
  }
  CountersBlocks blocks;
  tinyxml2::XMLElement* parameters[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Maps a receipt type to the index shared by the blocks and the tag tables: sale, sale return,
// purchase, purchase return. Other types give -1, which the caller must test before using it as an
// index.
int blockOfReceiptType(int receiptType) {
  switch (receiptType) {
    case LIBPLIX_RT_SELL:
      return 0;
    case LIBPLIX_RT_SELL_RETURN:
      return 1;
    case LIBPLIX_RT_BUY:
      return 2;
    case LIBPLIX_RT_BUY_RETURN:
      return 3;
    default:
      return -1;
  }
}

// The shift's sum counters, read record by record. Only the driver's "no
// more data" ends the read as complete: a link lost half-way would
// otherwise pass a short count to 1C as the shift's whole. An incomplete
// read fills no block and gives the unknown count.
unsigned readShiftCounters(Plix10Library& lib, void* handle, Counters& counters) {
  // Records wait here until the read is known to be complete. Writing them straight into the
  // blocks would leave part of a shift in the XML when the link breaks.
  struct Row {
    int block;
    unsigned count, corrections;
    double sum, correctionsSum;
  };
  // Both selectors must be set before beginReadRecords, for they tell the driver which records to
  // deliver.
  lib.setParam(handle, LIBPLIX_PARAM_RECORDS_TYPE, static_cast<int>(LIBPLIX_RT_FN_SUM_COUNTERS));
  lib.setParam(handle, LIBPLIX_PARAM_FN_COUNTERS_TYPE, static_cast<int>(LIBPLIX_FNCT_SHIFT));
  lib.beginReadRecords(handle, true);
  std::vector<Row> rows;
  // The end of the data and a real failure both stop this loop with a code other than 0; the error
  // code below tells them apart.
  while (lib.readNextRecord(handle, false) == 0) {
    Row row;
    row.count = static_cast<unsigned>(lib.getParamInt(handle, LIBPLIX_PARAM_RECEIPTS_COUNT));
    row.sum = lib.getParamDouble(handle, LIBPLIX_PARAM_RECEIPTS_SUM);
    row.corrections = static_cast<unsigned>(lib.getParamInt(handle, LIBPLIX_PARAM_CORRECTIONS_COUNT));
    row.correctionsSum = lib.getParamDouble(handle, LIBPLIX_PARAM_CORRECTIONS_SUM);
    row.block = blockOfReceiptType(lib.getParamInt(handle, LIBPLIX_PARAM_RECEIPT_TYPE));
    rows.push_back(row);
  }
  // Taken before endReadRecords, while it still belongs to the read that stopped the loop.
  bool complete = lib.errorCode(handle) == LIBPLIX_ERROR_NO_MORE_DATA;
  if (!complete) {
    lib.endReadRecords(handle, false);
    return kUnknownDocumentsCount;
  }
  // Comes before any block is filled: should it throw, the counters stay empty and closeShift
  // keeps the unknown count.
  lib.endReadRecords(handle, true);
  // Example: records of 5 sales, 2 sale returns and 1 receipt of another type return 8, but fill
  // only the first two blocks.
  unsigned documents = 0;
  for (const Row& row : rows) {
    documents += row.count;
    if (row.block < 0) continue;  // counted, but 1C has no block for it
    counters.setChecks(row.block, row.count, row.sum);
    counters.setCorrections(row.block, row.corrections, row.correctionsSum);
  }
  return documents;
}

// The fiscal storage's totals document (tag 1157) into the blocks.
void readTotalsDocument(const Json::Value& document, Counters& counters) {
  static const char* const kReceiptTags[4] = {"1129", "1130", "1131", "1132"};
  // In block order, not in numeric order: 1232 belongs to the second block and 1146 to the third.
  // Sorting the tags would swap the corrections of sale returns and purchases.
  static const char* const kCorrectionTags[4] = {"1145", "1232", "1146", "1233"};
  if (!document.isObject()) return;
  const Json::Value& tlv = document["documentTLV"];
  if (!tlv.isObject()) return;
  const Json::Value& totals = tlv["1157"];
  if (!totals.isObject()) return;
  auto fill = [&counters](const Json::Value& group, const char* const tags[4], bool corrections) {
    for (int block = 0; block < 4; ++block) {
      const Json::Value& tag = group[tags[block]];
      if (!tag.isObject()) continue;
      // A tag that is present but lacks its count or sum still writes both attributes, with zeros.
      unsigned count = valueUInt(tag["1135"], 0);
      double sum = valueDouble(tag["1201"], 0.0);
      if (corrections)
        counters.setCorrections(block, count, sum);
      else
        counters.setChecks(block, count, sum);
    }
  };
  fill(totals, kReceiptTags, false);
  const Json::Value& correctionTotals = totals["1133"];
  if (correctionTotals.isObject()) fill(correctionTotals, kCorrectionTags, true);
}

}  // namespace

// The task runs first and unguarded, so a refused opening throws and writes no output. The later
// steps only collect what to tell 1C about a shift that is already open.
void Plix1C::openShift(tVariant* params) {
  Device record = namedDevice(&params[0]);
  auto input = inputParameters(&params[1]);
  Json::Value result = runTaskForResult(lib(), record.handle, shiftTask("openShift", input->parameters(), true));
  OutputXml output;
  FnFlags flags = readFnFlags(lib(), record.handle);
  std::string dateTime = localDateTime(fieldString(result, "fiscalParams", "fiscalDocumentDateTime", kEpoch));
  int shiftNumber = fieldInt(result, "fiscalParams", "shiftNumber", 0);
  // The state is given as opened without asking the register, since the task has succeeded by this
  // point.
  outputOpenShift(output.parameters(), shiftNumber, dateTime, LIBPLIX_SS_OPENED, flags.error, flags.overflow,
                  flags.fail);
  outputParameters(&params[2], output);
}

void Plix1C::closeShift(tVariant* params) {
  Device record = namedDevice(&params[0]);
  auto input = inputParameters(&params[1]);
  Json::Value result = runTaskForResult(lib(), record.handle, shiftTask("closeShift", input->parameters(), true));
  OutputXml output;
  Backlog backlog;
  guarded([&] { backlog = readBacklog(lib(), record.handle); });
  FnFlags flags = readFnFlags(lib(), record.handle);
  double cashBalance = 0;
  guarded([&] { cashBalance = readCashBalance(lib(), record.handle); });
  int ffd = readFfdVersion(lib(), record.handle);
  // Made for each FFD version, since the output needs the four blocks even when no counters are
  // read into them.
  Counters counters(output.document());
  unsigned documents = 0;
  if (ffd > 109) {
    // Set before the read so that an exception leaves the count unknown and not zero. A version of
    // 109 or lower skips the read and reports 0; above it the result is either the full total or
    // the unknown count.
    documents = kUnknownDocumentsCount;
    guarded([&] { documents = readShiftCounters(lib(), record.handle, counters); });
  }
  std::string dateTime = localDateTime(fieldString(result, "fiscalParams", "fiscalDocumentDateTime", kEpoch));
  int shiftNumber = fieldInt(result, "fiscalParams", "shiftNumber", 0);
  outputCloseShift(output.parameters(), shiftNumber, dateTime, LIBPLIX_SS_CLOSED, counters.blocks, cashBalance, backlog,
                   flags, documents);
  outputParameters(&params[2], output);
}

void Plix1C::printXReport(tVariant* params) {
  Device record = namedDevice(&params[0]);
  auto input = inputParameters(&params[1]);
  runTask(lib(), record.handle, shiftTask("reportX", input->parameters(), false));
}

// Changes nothing in the register, so no read is guarded: the first failure throws and 1C gets an
// error in place of a partly filled status.
void Plix1C::getCurrentStatus(tVariant* params) {
  Device record = namedDevice(&params[0]);
  void* handle = record.handle;
  fnQuery(lib(), handle, LIBPLIX_FNDT_LAST_DOCUMENT);
  // Must be taken before the next query. readBacklog later reads the same parameter of the same
  // handle, where it means the first unsent document.
  unsigned checkNumber = static_cast<unsigned>(lib().getParamInt(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER));
  query(lib(), handle, LIBPLIX_DT_SHIFT_STATE);
  int shiftState = lib().getParamInt(handle, LIBPLIX_PARAM_SHIFT_STATE);
  fnQuery(lib(), handle, LIBPLIX_FNDT_SHIFT);
  int shiftNumber = lib().getParamInt(handle, LIBPLIX_PARAM_SHIFT_NUMBER);
  unsigned closingCheckNumber = static_cast<unsigned>(lib().getParamInt(handle, LIBPLIX_PARAM_RECEIPT_NUMBER));
  Backlog backlog = readBacklog(lib(), handle);
  double cashBalance = readCashBalance(lib(), handle);
  OutputXml output;
  outputStatus(output.parameters(), shiftNumber, checkNumber, closingCheckNumber, shiftState, cashBalance, backlog);
  outputParameters(&params[2], output);
}

void Plix1C::reportCurrentStatusOfSettlements(tVariant* params) {
  Device record = namedDevice(&params[0]);
  void* handle = record.handle;
  auto input = inputParameters(&params[1]);
  Json::Value result =
      runTaskForResult(lib(), handle, shiftTask("reportOfdExchangeStatus", input->parameters(), false));
  OutputXml output;
  double cashBalance = 0;
  guarded([&] { cashBalance = readCashBalance(lib(), handle); });
  // Reported when the state cannot be read. The guarded lambda assigns only after the query has
  // succeeded.
  int shiftState = LIBPLIX_SS_CLOSED;
  guarded([&] {
    query(lib(), handle, LIBPLIX_DT_SHIFT_STATE);
    shiftState = lib().getParamInt(handle, LIBPLIX_PARAM_SHIFT_STATE);
  });
  int ffd = readFfdVersion(lib(), handle);
  Counters counters(output.document());
  if (ffd > 109) {
    guarded([&] {
      Json::Value task;
      task["type"] = "getFnDocument";
      // The report just made is itself a fiscal document. Its number from the task's result is
      // used to fetch it back from the fiscal storage, and the totals in it fill the blocks; if
      // that fails, the report goes out without them.
      task["fiscalDocumentNumber"] = fieldUInt(result, "fiscalParams", "fiscalDocumentNumber", 0);
      readTotalsDocument(runTaskForResult(lib(), handle, task), counters);
    });
  }
  // Comes from the result of the report task and not from readBacklog, so the figures are those of
  // the report and need no further query.
  Backlog backlog;
  backlog.firstDateTime = localDateTime(fieldString(result, "status", "notSentFirstDocDateTime", kEpoch));
  backlog.firstNumber = fieldUInt(result, "status", "notSentFirstDocNumber", 0);
  backlog.count = fieldUInt(result, "status", "notSentCount", 0);
  outputExchangeReport(output.parameters(), shiftState, counters.blocks, cashBalance, backlog);
  outputParameters(&params[2], output);
}

void Plix1C::openCashDrawer(tVariant* params) {
  Device record = namedDevice(&params[0]);
  lib().openDrawer(record.handle, true);
}

void Plix1C::getLineLength(tVariant* params) {
  Device record = namedDevice(&params[0]);
  query(lib(), record.handle, LIBPLIX_DT_RECEIPT_LINE_LENGTH);
  int width = lib().getParamInt(record.handle, LIBPLIX_PARAM_RECEIPT_LINE_LENGTH);
  params[1] = Utils::setInt(width);
  logInfo(L"ШиринаСтроки - [" + Utils::fromIntegerW(width) + L"]");
}

// Chooses the task by comparing the request with the storage's last document number. If the last
// is 120, a request for 120 repeats the last receipt, and one for 119 prints document 119 from the
// fiscal storage.
void Plix1C::printCheckCopy(tVariant* params) {
  Device record = namedDevice(&params[0]);
  int requested = Utils::getInt(&params[1]);
  logInfo(L"НомерЧека - [" + Utils::fromIntegerW(requested) + L"]");
  fnQuery(lib(), record.handle, LIBPLIX_FNDT_LAST_DOCUMENT);
  int last = lib().getParamInt(record.handle, LIBPLIX_PARAM_DOCUMENT_NUMBER);
  Json::Value task;
  if (requested == last) {
    task["type"] = "printLastReceiptCopy";
  } else {
    task["type"] = "printFnDocument";
    task["fiscalDocumentNumber"] = requested;
  }
  runTask(lib(), record.handle, task);
}

}  // namespace Quen::Component1C::FiscalPrinter
