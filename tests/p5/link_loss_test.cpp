// A till that loses the TCP link to the register in the middle of a
// document, at every exchange of it in turn: each document a till makes
// (the four receipts, the four corrections, the shift opening and closing,
// the X report, cash in and out), in the states a till meets during its
// day: on a shift another handle opened, on one it opened itself, after a
// receipt it sold before, and on a closed shift that the document opens on
// the way. The register either never gets the command (the link drops as it
// arrives) or runs it and the link drops before its answer.
// The till then does what a careful point of sale does: on a failure it
// reopens the handle when the link is gone, asks whether the last document
// closed, and makes it again only when the driver says it did not. Whatever
// the link did, the register ends with at most one document of the kind,
// exactly one when the driver called it done or closed, nothing stays open
// once the next receipt is sold, and a failure warns that a receipt may be
// stored exactly when this receipt's closing command went out. A till that
// restarts instead asks a new handle, which cannot know and says so.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "tools/p5sim/command_codec.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/tcp_server.h"

namespace {

enum class Way { CInterface, JsonTask };
enum class Start { ShiftByAnotherHandle, ShiftByThisHandle, AfterASale, ShiftClosed };
enum class Cut { CommandLost, AnswerLost };
// After the cut the till asks the same handle, or restarts and asks a new one.
enum class Ask { SameHandle, RestartedTill };

const char* nameOf(Way way) { return way == Way::CInterface ? "C interface" : "JSON task"; }
const char* nameOf(Cut cut) { return cut == Cut::CommandLost ? "command lost" : "answer lost"; }
const char* nameOf(Start start) {
  switch (start) {
    case Start::ShiftByAnotherHandle:
      return "shift opened by another handle";
    case Start::ShiftByThisHandle:
      return "shift opened by this handle";
    case Start::AfterASale:
      return "after a receipt sold on this handle";
    case Start::ShiftClosed:
      return "shift closed";
  }
  return "";
}

const wchar_t kSellTask[] =
    L"{\"type\":\"sell\",\"taxationType\":\"osn\",\"items\":["
    L"{\"type\":\"position\",\"name\":\"Молоко\",\"price\":80.5,\"quantity\":2,\"amount\":161,\"tax\":{\"type\":"
    L"\"vat10\"}},"
    L"{\"type\":\"position\",\"name\":\"Хлеб\",\"price\":54.5,\"quantity\":1,\"amount\":54.5,\"tax\":{\"type\":"
    L"\"vat10\"}},"
    L"{\"type\":\"position\",\"name\":\"Сыр\",\"price\":300,\"quantity\":0.5,\"amount\":150,\"tax\":{\"type\":"
    L"\"vat20\"}},"
    L"{\"type\":\"position\",\"name\":\"Чай\",\"price\":99,\"quantity\":1,\"amount\":99,\"tax\":{\"type\":\"vat20\"}},"
    L"{\"type\":\"position\",\"name\":\"Соль\",\"price\":20,\"quantity\":3,\"amount\":60,\"tax\":{\"type\":\"none\"}}],"
    L"\"payments\":[{\"type\":\"cash\",\"sum\":524.5}]}";

struct Item {
  const wchar_t* name;
  double price;
  double quantity;
};
const Item kItems[] = {{L"Молоко", 80.5, 2}, {L"Хлеб", 54.5, 1}, {L"Сыр", 300, 0.5}, {L"Чай", 99, 1}, {L"Соль", 20, 3}};
constexpr uint64_t kSaleTotal = 52450;  // kopecks
// The other receipts are shorter: their exchanges repeat the sale's item
// after item.
const Item kTwoItems[] = {{L"Молоко", 80.5, 2}, {L"Соль", 20, 3}};
const Item kOneItem[] = {{L"Услуга", 50, 1}};

const wchar_t kMayBeStored[] = L"чек мог сохраниться в ФН";

// Without settings of the exchange with the data operator, which would need
// the settings script.
const wchar_t kReRegistrationTask[] =
    L"{\"type\":\"changeRegistrationParameters\",\"changeInfoReasons\":[31],"
    L"\"operator\":{\"name\":\"Иванов\",\"vatin\":\"500100732259\"},"
    L"\"organization\":{\"name\":\"ООО Ромашка\",\"vatin\":\"7700000000\",\"email\":\"shop@example.ru\","
    L"\"paymentsAddress\":\"Москва\",\"taxationTypes\":[\"osn\"],\"agents\":[]},"
    L"\"device\":{\"registrationNumber\":\"0000000001012345\",\"ffdVersion\":\"1.2\",\"paymentsPlace\":\"Магазин\","
    L"\"machineNumber\":\"A1\",\"autoMode\":false,\"encryption\":false,\"marking\":false},"
    L"\"ofd\":{\"name\":\"ОФД\",\"vatin\":\"7704211201\"}}";

bool isLinkGone(int failure) {
  return failure == LIBPLIX_ERROR_NO_CONNECTION || failure == LIBPLIX_ERROR_CONNECTION_LOST;
}

// The documents a till makes and how each is made on both ways.
enum class Kind : uint8_t { Receipt, Correction, ShiftOpening, ShiftClosing, XReport, CashIn, CashOut };

struct Document {
  const char* name;
  Kind kind;
  int receiptType;  // receipts and corrections
  const Item* items;
  size_t itemCount;
  const wchar_t* task;
};

const Document kSale{"sale", Kind::Receipt, LIBPLIX_RT_SELL, kItems, 5, kSellTask};
const Document kDocuments[] = {
    kSale,
    {"sale return", Kind::Receipt, LIBPLIX_RT_SELL_RETURN, kTwoItems, 2,
     L"{\"type\":\"sellReturn\",\"taxationType\":\"osn\",\"items\":["
     L"{\"type\":\"position\",\"name\":\"Молоко\",\"price\":80.5,\"quantity\":2,\"amount\":161,\"tax\":{\"type\":"
     L"\"none\"}},{\"type\":\"position\",\"name\":\"Соль\",\"price\":20,\"quantity\":3,\"amount\":60,\"tax\":{"
     L"\"type\":\"none\"}}],\"payments\":[{\"type\":\"cash\",\"sum\":221}]}"},
    {"buy", Kind::Receipt, LIBPLIX_RT_BUY, kTwoItems, 2,
     L"{\"type\":\"buy\",\"taxationType\":\"osn\",\"items\":["
     L"{\"type\":\"position\",\"name\":\"Молоко\",\"price\":80.5,\"quantity\":2,\"amount\":161,\"tax\":{\"type\":"
     L"\"none\"}},{\"type\":\"position\",\"name\":\"Соль\",\"price\":20,\"quantity\":3,\"amount\":60,\"tax\":{"
     L"\"type\":\"none\"}}],\"payments\":[{\"type\":\"cash\",\"sum\":221}]}"},
    {"buy return", Kind::Receipt, LIBPLIX_RT_BUY_RETURN, kTwoItems, 2,
     L"{\"type\":\"buyReturn\",\"taxationType\":\"osn\",\"items\":["
     L"{\"type\":\"position\",\"name\":\"Молоко\",\"price\":80.5,\"quantity\":2,\"amount\":161,\"tax\":{\"type\":"
     L"\"none\"}},{\"type\":\"position\",\"name\":\"Соль\",\"price\":20,\"quantity\":3,\"amount\":60,\"tax\":{"
     L"\"type\":\"none\"}}],\"payments\":[{\"type\":\"cash\",\"sum\":221}]}"},
#define PLIX_CORRECTION_TASK(type) \
  L"{\"type\":\"" type L"\",\"taxationType\":\"osn\",\"correctionType\":\"self\",\"correctionBaseName\":\"акт\"," \
  L"\"correctionBaseDate\":\"2021.02.01\",\"correctionBaseNumber\":\"1\",\"items\":["                            \
  L"{\"type\":\"position\",\"name\":\"Услуга\",\"price\":50,\"quantity\":1,\"amount\":50,\"tax\":{\"type\":"      \
  L"\"none\"}}],\"payments\":[{\"type\":\"cash\",\"sum\":50}]}"
    {"sale correction", Kind::Correction, LIBPLIX_RT_SELL_CORRECTION, kOneItem, 1,
     PLIX_CORRECTION_TASK(L"sellCorrection")},
    {"sale return correction", Kind::Correction, LIBPLIX_RT_SELL_RETURN_CORRECTION, kOneItem, 1,
     PLIX_CORRECTION_TASK(L"sellReturnCorrection")},
    {"buy correction", Kind::Correction, LIBPLIX_RT_BUY_CORRECTION, kOneItem, 1,
     PLIX_CORRECTION_TASK(L"buyCorrection")},
    {"buy return correction", Kind::Correction, LIBPLIX_RT_BUY_RETURN_CORRECTION, kOneItem, 1,
     PLIX_CORRECTION_TASK(L"buyReturnCorrection")},
#undef PLIX_CORRECTION_TASK
    {"shift opening", Kind::ShiftOpening, 0, nullptr, 0, L"{\"type\":\"openShift\"}"},
    {"shift closing", Kind::ShiftClosing, 0, nullptr, 0, L"{\"type\":\"closeShift\"}"},
    {"X report", Kind::XReport, 0, nullptr, 0, L"{\"type\":\"reportX\"}"},
    {"cash in", Kind::CashIn, 0, nullptr, 0, L"{\"type\":\"cashIn\",\"cashSum\":100}"},
    {"cash out", Kind::CashOut, 0, nullptr, 0, L"{\"type\":\"cashOut\",\"cashSum\":50}"},
};

bool isReceipt(const Document& document) { return document.kind == Kind::Receipt || document.kind == Kind::Correction; }
// The register's service documents: a script runs between "b1" and "b2".
bool isServiceDocument(const Document& document) {
  return document.kind == Kind::XReport || document.kind == Kind::CashIn || document.kind == Kind::CashOut;
}

// A shift opening needs a closed shift, a shift closing an open one.
bool startsIn(const Document& document, Start start) {
  if (document.kind == Kind::ShiftOpening) return start == Start::ShiftClosed;
  if (document.kind == Kind::ShiftClosing) return start != Start::ShiftClosed;
  return true;
}

// A driver handle on one simulated register.
class Handle {
 public:
  Handle(int port, bool autoReconnect) : port_(port), autoReconnect_(autoReconnect) { libplix_create(&handle_); }
  ~Handle() {
    libplix_close(handle_);
    libplix_destroy(&handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool open() {
    const std::wstring settings = L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                  std::to_wstring(port_) + L",\"AutoReconnect\":" +
                                  (autoReconnect_ ? L"true" : L"false") + L"}";
    return libplix_set_settings(handle_, settings.c_str()) == 0 && libplix_open(handle_) == 0;
  }
  void close() { libplix_close(handle_); }

  int code(int result) const { return result < 0 ? libplix_error_code(handle_) : 0; }
  std::wstring errorText() const {
    std::vector<wchar_t> text(512);
    libplix_error_description(handle_, text.data(), static_cast<int>(text.size()));
    return text.data();
  }

  int openShift() { return code(libplix_open_shift(handle_)); }
  int openReceipt(int receiptType = LIBPLIX_RT_SELL) {
    libplix_set_param_int(handle_, LIBPLIX_PARAM_RECEIPT_TYPE, receiptType);
    libplix_set_param_int(handle_, 1055, LIBPLIX_TT_OSN);
    // A correction made by the till itself.
    if (receiptType >= LIBPLIX_RT_SELL_CORRECTION) libplix_set_param_int(handle_, 1173, 0);
    return code(libplix_open_receipt(handle_));
  }
  int registerItem(const Item& item) {
    libplix_set_param_str(handle_, LIBPLIX_PARAM_COMMODITY_NAME, item.name);
    libplix_set_param_double(handle_, LIBPLIX_PARAM_PRICE, item.price);
    libplix_set_param_double(handle_, LIBPLIX_PARAM_QUANTITY, item.quantity);
    libplix_set_param_int(handle_, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_NO);
    return code(libplix_registration(handle_));
  }
  int receiptThroughCInterface(const Document& document) {
    if (const int failed = openReceipt(document.receiptType)) return failed;
    for (size_t i = 0; i < document.itemCount; ++i) {
      if (const int failed = registerItem(document.items[i])) return failed;
    }
    return closeReceipt();
  }
  int closeReceipt() {
    libplix_set_param_int(handle_, LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH);
    return code(libplix_close_receipt(handle_));
  }
  int report(int type) {
    libplix_set_param_int(handle_, LIBPLIX_PARAM_REPORT_TYPE, type);
    return code(libplix_report(handle_));
  }
  int cash(bool in, double sum) {
    libplix_set_param_double(handle_, LIBPLIX_PARAM_SUM, sum);
    return code(in ? libplix_cash_income(handle_) : libplix_cash_outcome(handle_));
  }
  int throughCInterface(const Document& document) {
    switch (document.kind) {
      case Kind::Receipt:
      case Kind::Correction:
        return receiptThroughCInterface(document);
      case Kind::ShiftOpening:
        return openShift();
      case Kind::ShiftClosing:
        return report(LIBPLIX_RT_CLOSE_SHIFT);
      case Kind::XReport:
        return report(LIBPLIX_RT_X);
      case Kind::CashIn:
        return cash(true, 100);
      case Kind::CashOut:
        return cash(false, 50);
    }
    return -1;
  }
  int throughTask(const Document& document) {
    libplix_set_param_str(handle_, LIBPLIX_PARAM_JSON_DATA, document.task);
    return code(libplix_process_json(handle_));
  }
  int make(const Document& document, Way way) {
    return way == Way::CInterface ? throughCInterface(document) : throughTask(document);
  }
  int sell(Way way) { return make(kSale, way); }
  // A change of the registration's parameters, by the same format version.
  int reRegister(Way way) {
    if (way == Way::JsonTask) {
      libplix_set_param_str(handle_, LIBPLIX_PARAM_JSON_DATA, kReRegistrationTask);
      return code(libplix_process_json(handle_));
    }
    libplix_set_param_int(handle_, LIBPLIX_PARAM_FN_OPERATION_TYPE, LIBPLIX_FNOP_CHANGE_PARAMETERS);
    libplix_set_param_int(handle_, 1209, 120);
    return code(libplix_fn_operation(handle_));
  }
  int cancelReceipt() { return code(libplix_cancel_receipt(handle_)); }
  libplix_handle raw() const { return handle_; }

  // The check's answer: closed or not, or the error it failed with.
  struct Answer {
    int failure = 0;
    bool closed = false;
  };
  Answer check() {
    Answer answer;
    answer.failure = code(libplix_check_document_closed(handle_));
    if (answer.failure == 0) answer.closed = libplix_get_param_bool(handle_, LIBPLIX_PARAM_DOCUMENT_CLOSED) != 0;
    return answer;
  }

  // Whether the last document reached the storage, asked as a point of sale
  // asks after a failure: with the link gone, the handle is reopened first.
  // Nothing when even that fails, or when the driver cannot know.
  // `checkFailure` gets the check's error, or -1 when the handle did not open.
  std::optional<bool> lastDocumentClosed(int failure, int* checkFailure = nullptr) {
    if (checkFailure) *checkFailure = -1;
    if (isLinkGone(failure)) {
      close();
      if (!open()) return std::nullopt;
    }
    const Answer answer = check();
    if (checkFailure) *checkFailure = answer.failure;
    if (answer.failure != 0) return std::nullopt;
    return answer.closed;
  }

 private:
  const int port_;
  const bool autoReconnect_;
  libplix_handle handle_ = nullptr;
};

// One simulated register on 127.0.0.1 and the till's handle on it.
class Till {
 public:
  explicit Till(bool autoReconnect) : autoReconnect_(autoReconnect) {
    model.attach(layer);
    // A storage in use, as a till's is: its count says nothing by chance.
    // (A fresh storage holding a single document is the one state where a
    // difference of one in the count cannot tell the receipt from the
    // document before it; no till sells there after its first document.)
    // The drawer holds the cash the payouts need.
    model.with([](P5Sim::RegisterState& s) {
      s.fiscalStorage.status.lastDocumentNumber = 40;
      s.receipts.cashInDrawer = 1000000;
    });
    port_ = server.start(0);
    handle = std::make_unique<Handle>(port_, autoReconnect);
  }
  ~Till() {
    handle.reset();
    server.stop();
  }

  // Brings the till to the state; the till's handle is open afterwards.
  bool prepare(Start start, Way way) {
    if (start == Start::ShiftByAnotherHandle) {
      Handle other(port_, false);
      if (!other.open() || other.openShift() != 0) return false;
    }
    if (!handle->open()) return false;
    if (start == Start::ShiftByThisHandle || start == Start::AfterASale) {
      if (handle->openShift() != 0) return false;
    }
    if (start == Start::AfterASale && handle->sell(way) != 0) return false;
    return true;
  }

  // The till starts again: its handle is gone, a new one opens.
  bool restart() {
    handle.reset();
    handle = std::make_unique<Handle>(port_, autoReconnect_);
    return handle->open();
  }

  // The application commands the register got since `from` (frames), in
  // order: the exchanges the link can be cut at.
  std::vector<std::string> commandsSince(size_t from) const {
    const std::vector<P5Sim::Frame> frames = reg.received();
    std::vector<std::string> codes;
    for (size_t i = from; i < frames.size(); ++i) {
      const P5Sim::Frame& frame = frames[i];
      const bool application = frame.destination == P5Sim::kFiscalChannel ||
                               frame.destination == P5Sim::kSystemChannel ||
                               frame.destination == P5Sim::kMiniPosChannel;
      if (!application || frame.data.size() < 4 || (frame.data[1] & 0x02) != 0) continue;
      codes.emplace_back(frame.data.begin() + 2, frame.data.begin() + 4);
    }
    return codes;
  }
  size_t framesReceived() const { return reg.received().size(); }
  size_t fiscalCommands(const std::string& code) const {
    const auto codes = layer.codes(P5Sim::kFiscalChannel);
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
  }

  // The link fails at the application command `index` (from 0) from now.
  void cutAt(Cut cut, size_t index) {
    reg.addFault({cut == Cut::CommandLost ? P5Sim::FaultKind::CloseConnection : P5Sim::FaultKind::CloseBeforeAnswer, -1,
                  0, 0, P5Sim::FaultTarget::Command, static_cast<int>(index)});
  }

  std::vector<P5Sim::PrintedDocument> printed(uint32_t deviceType) const {
    std::vector<P5Sim::PrintedDocument> documents;
    for (const P5Sim::PrintedDocument& document : model.state().documents.printed) {
      if (document.deviceType == deviceType) documents.push_back(document);
    }
    return documents;
  }
  std::vector<P5Sim::PrintedDocument> receiptsPrinted() const { return printed(1); }
  size_t stored(uint8_t type) const {
    const auto documents = model.state().fiscalStorage.documents;
    return static_cast<size_t>(std::count_if(documents.begin(), documents.end(),
                                             [type](const P5Sim::FnDocument& d) { return d.type == type; }));
  }
  size_t receiptsStored() const { return stored(3); }
  // How many documents of the kind the register holds: the storage's, the
  // X reports it printed, or the cash documents it counted as they closed.
  size_t made(const Document& document) const {
    switch (document.kind) {
      case Kind::Receipt:
        return stored(3);
      case Kind::Correction:
        return stored(31);
      case Kind::ShiftOpening:
        return stored(2);
      case Kind::ShiftClosing:
        return stored(5);
      case Kind::XReport: {
        const auto service = printed(20);
        return static_cast<size_t>(
            std::count_if(service.begin(), service.end(), [](const P5Sim::PrintedDocument& d) { return d.xReport; }));
      }
      case Kind::CashIn:
        return model.state().receipts.cashInCount;
      case Kind::CashOut:
        return model.state().receipts.cashOutCount;
    }
    return 0;
  }
  // Every counted cash document took its sum once: a script sent twice
  // would count twice the sum.
  std::string cashSums() const {
    const P5Sim::ReceiptModel receipts = model.state().receipts;
    if (receipts.cashInSum != receipts.cashInCount * uint64_t{10000} ||
        receipts.cashOutSum != receipts.cashOutCount * uint64_t{5000}) {
      return "the cash documents counted hold another sum";
    }
    return "";
  }
  // A service document printed is an X report or a counted cash document:
  // any other is a cash document closed without its sum.
  std::string serviceDocumentsPrinted() const {
    const auto service = printed(20);
    const size_t plain = static_cast<size_t>(
        std::count_if(service.begin(), service.end(), [](const P5Sim::PrintedDocument& d) { return !d.xReport; }));
    const P5Sim::ReceiptModel receipts = model.state().receipts;
    if (plain != receipts.cashInCount + receipts.cashOutCount)
      return "the register printed a cash document without a sum";
    return "";
  }
  bool shiftOpen() const { return model.state().status.shiftOpen; }
  uint32_t openDocument() const { return model.state().status.documentType; }

  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  P5Sim::TcpServer server{reg};
  std::unique_ptr<Handle> handle;

 private:
  const bool autoReconnect_;
  int port_ = 0;
};

struct Case {
  const Document* document;
  Start start;
  Way way;
  Cut cut;
  bool autoReconnect;
  Ask ask;
  size_t exchange;
};

std::string describe(const Case& c) {
  return std::string(c.document->name) + ", " + nameOf(c.start) + ", " + nameOf(c.way) + ", " + nameOf(c.cut) +
         " at exchange " + std::to_string(c.exchange) + (c.autoReconnect ? ", AutoReconnect" : ", no AutoReconnect") +
         (c.ask == Ask::RestartedTill ? ", restarted till" : "");
}

// What the till learnt of the document it made.
enum class Outcome { Done, Failed };

// The shift is as the driver's answer about a shift document says.
std::string shiftTruth(const Till& till, const Document& document, bool done) {
  if (document.kind == Kind::ShiftClosing && till.shiftOpen() == done) {
    return done ? "the shift closing is done, but the shift is open"
                : "the shift closing is not done, but the shift is closed";
  }
  if (document.kind == Kind::ShiftOpening && till.shiftOpen() != done) {
    return done ? "the shift opening is done, but the shift is closed"
                : "the shift opening is not done, but the shift is open";
  }
  return "";
}

// The till makes the document: on a failure it asks, and makes it again only
// on "not closed", at most twice more. `cutExchange` names the exchange
// (counted from `framesBefore`) that the link loses, if any. Empty when every
// promise held, else what broke, after what the till saw in `log`.
std::string makeCarefully(Till& till, const Document& document, Way way, std::optional<size_t> cutExchange, Cut cut,
                          size_t framesBefore, std::string& log, Outcome& outcome) {
  const size_t before = till.made(document);
  auto made = [&] { return till.made(document) - before; };
  outcome = Outcome::Failed;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const size_t closesBefore = till.fiscalCommands("b2");
    const bool cutDue = cutExchange && till.commandsSince(framesBefore).size() <= *cutExchange;
    const int failure = till.handle->make(document, way);
    if (failure == 0) {
      outcome = Outcome::Done;
      if (made() != 1) return "success with " + std::to_string(made()) + " documents made";
      return shiftTruth(till, document, true);
    }
    log += " failed " + std::to_string(failure);
    // A receipt's close went out when the register ran it, or when it was
    // the command the link lost on its way. Only a receipt warns.
    const auto commands = till.commandsSince(framesBefore);
    const bool closeLost =
        cutDue && cut == Cut::CommandLost && commands.size() > *cutExchange && commands[*cutExchange] == "b2";
    const bool closeWentOut = isReceipt(document) && (till.fiscalCommands("b2") > closesBefore || closeLost);
    const bool warned = till.handle->errorText().find(kMayBeStored) != std::wstring::npos;
    if (warned != closeWentOut) {
      return warned ? "warned that the receipt may be stored, though no close of a receipt went out"
                    : "the failure did not say that the receipt may be stored";
    }
    int checkFailure = 0;
    const std::optional<bool> closed = till.handle->lastDocumentClosed(failure, &checkFailure);
    // The handle that made the document answers for it once the link is
    // back, a report the storage never holds too: the register's status
    // tells.
    if (!closed) return "the check after the failure failed with " + std::to_string(checkFailure);
    log += *closed ? " (closed)" : " (not closed)";
    if (const std::string wrong = shiftTruth(till, document, *closed); !wrong.empty()) return wrong;
    if (*closed) {
      outcome = Outcome::Done;
      if (made() != 1) return "closed with " + std::to_string(made()) + " documents made";
      return "";
    }
    if (made() != 0) return "not closed with " + std::to_string(made()) + " documents made";
  }
  return "never made";
}

// After the cut the till restarts: a new handle never calls the document
// closed without it, nor not closed with it.
std::string askAfterRestart(Till& till, const Document& document, size_t before) {
  if (!till.restart()) return "the restarted till could not open";
  const Handle::Answer answer = till.handle->check();
  const size_t made = till.made(document) - before;
  if (answer.failure == LIBPLIX_ERROR_DOCUMENT_STATE_UNKNOWN) return "";
  if (answer.failure != 0) return "the restarted till's check failed with " + std::to_string(answer.failure);
  if (answer.closed && made != 1) return "closed on a new handle with " + std::to_string(made) + " documents made";
  if (!answer.closed && made != 0) return "not closed on a new handle with " + std::to_string(made) + " documents made";
  return "";
}

// The document with the link cut once, then the next receipt on the same
// handle.
std::string makeWithCut(const Case& c) {
  const Document& document = *c.document;
  Till till(c.autoReconnect);
  if (!till.prepare(c.start, c.way)) return "the till could not be prepared";
  const size_t printedBefore = till.receiptsPrinted().size();
  const size_t framesBefore = till.framesReceived();
  const size_t madeBefore = till.made(document);
  till.cutAt(c.cut, c.exchange);
  std::string log;
  Outcome outcome = Outcome::Failed;
  if (c.ask == Ask::RestartedTill) {
    const int failure = till.handle->make(document, c.way);
    const auto commands = till.commandsSince(framesBefore);
    if (commands.size() <= c.exchange) return "the link was never cut (exchange beyond the document)";
    const std::string seen = "cut at \"" + commands[c.exchange] + "\", failed " + std::to_string(failure) + ": ";
    if (failure == 0) return till.made(document) - madeBefore == 1 ? "" : seen + "success without the document";
    const std::string trouble = askAfterRestart(till, document, madeBefore);
    return trouble.empty() ? "" : seen + trouble;
  }
  const std::string trouble = makeCarefully(till, document, c.way, c.exchange, c.cut, framesBefore, log, outcome);
  const auto commands = till.commandsSince(framesBefore);
  if (commands.size() <= c.exchange) return "the link was never cut (exchange beyond the document)";
  const std::string seen = "cut at \"" + commands[c.exchange] + "\"," + log + ": ";
  if (!trouble.empty()) return seen + trouble;
  // A cash document or an X report whose close the link lost has run its
  // script: once the link is back the handle closes what the register still
  // holds open, and the till never has to make it again.
  if (isServiceDocument(document) && commands[c.exchange] == "b2" &&
      (outcome != Outcome::Done || log.find("(not closed)") != std::string::npos)) {
    return seen + "the document whose close was cut was not closed";
  }
  if (const std::string wrong = till.cashSums(); !wrong.empty()) return seen + wrong;
  if (const std::string wrong = till.serviceDocumentsPrinted(); !wrong.empty()) return seen + wrong;
  if (&document == &kDocuments[0]) {
    const auto printed = till.receiptsPrinted();
    if (printed.size() != printedBefore + 1) return seen + "the register printed another count of receipts";
    if (printed.back().items.size() != 5 || printed.back().total != kSaleTotal) {
      return seen + "the stored receipt has " + std::to_string(printed.back().items.size()) + " items and total " +
             std::to_string(printed.back().total);
    }
  }
  std::string nextLog;
  Outcome next = Outcome::Failed;
  const std::string nextTrouble =
      makeCarefully(till, kSale, c.way, std::nullopt, c.cut, till.framesReceived(), nextLog, next);
  if (!nextTrouble.empty()) return seen + "the next receipt:" + nextLog + ": " + nextTrouble;
  if (till.openDocument() != 0) return seen + "a document is left open after the next receipt";
  return "";
}

// The exchanges of a clean document from the state; none when it fails.
std::vector<std::string> exchangesOf(const Document& document, Start start, Way way) {
  Till till(false);
  if (!till.prepare(start, way)) return {};
  const size_t from = till.framesReceived();
  if (till.handle->make(document, way) != 0) return {};
  return till.commandsSince(from);
}

// Runs the cases on worker threads, each case with a register of its own:
// a reconnecting driver waits seconds between its attempts, so the cases
// wait side by side.
template <class Item, class Run>
std::vector<std::string> runSideBySide(const std::vector<Item>& items, size_t workers, Run run) {
  std::vector<std::string> troubles(items.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (size_t w = 0; w < std::min(workers, items.size()); ++w) {
    pool.emplace_back([&] {
      for (size_t i = next++; i < items.size(); i = next++) troubles[i] = run(items[i]);
    });
  }
  for (std::thread& worker : pool) worker.join();
  return troubles;
}

// The sale, the sale correction and the documents without items are cut at
// every exchange in every combination. The other receipts and corrections
// run the same code with another type: each of their commands (a code and
// which of its kind it is) is cut on both ways, once with the command lost
// and once with its answer lost, in a starting state and a combination of
// AutoReconnect and restarted till taken in turn, so that every command
// meets both cuts on the handle that made it or a restarted one, and every
// state and combination still meets every type.
bool cutEveryWay(const Document& document) {
  return !isReceipt(document) || &document == &kDocuments[0] || document.receiptType == LIBPLIX_RT_SELL_CORRECTION;
}

struct Combination {
  Cut cut;
  bool autoReconnect;
  Ask ask;
};
// A restarted till finds the link back whatever the setting. Each cut's
// combinations stand together, the restarted till last.
const Combination kCombinations[] = {
    {Cut::CommandLost, false, Ask::SameHandle},    {Cut::CommandLost, true, Ask::SameHandle},
    {Cut::CommandLost, false, Ask::RestartedTill}, {Cut::AnswerLost, false, Ask::SameHandle},
    {Cut::AnswerLost, true, Ask::SameHandle},      {Cut::AnswerLost, false, Ask::RestartedTill},
};
constexpr size_t kCombinationCount = sizeof(kCombinations) / sizeof(kCombinations[0]);
constexpr size_t kCombinationsPerCut = kCombinationCount / 2;

// Where a command of a document stands: the state it is made from and the
// exchange the command is.
struct Place {
  Start start;
  size_t exchange;
};

// The cases of the documents of the kinds: each document in each state it
// can be made in, both ways, both cut kinds, both AutoReconnect values, the
// cut at every exchange of it; the restarted till where the link is back.
std::vector<Case> casesOf(std::initializer_list<Kind> kinds) {
  constexpr Start kStarts[] = {Start::ShiftByAnotherHandle, Start::ShiftByThisHandle, Start::AfterASale,
                               Start::ShiftClosed};
  std::vector<Case> cases;
  for (const Document& document : kDocuments) {
    if (std::find(kinds.begin(), kinds.end(), document.kind) == kinds.end()) continue;
    const bool everyWay = cutEveryWay(document);
    for (const Way way : {Way::CInterface, Way::JsonTask}) {
      // The document's commands in the order first met, each with the
      // places it is met at.
      std::vector<std::pair<std::string, std::vector<Place>>> commands;
      for (const Start start : kStarts) {
        if (!startsIn(document, start)) continue;
        const std::vector<std::string> exchanges = exchangesOf(document, start, way);
        EXPECT_GT(exchanges.size(), 2u) << document.name << ", " << nameOf(start) << ", " << nameOf(way);
        for (size_t exchange = 0; exchange < exchanges.size(); ++exchange) {
          if (everyWay) {
            for (const Combination& combination : kCombinations) {
              cases.push_back(
                  {&document, start, way, combination.cut, combination.autoReconnect, combination.ask, exchange});
            }
            continue;
          }
          const std::string& code = exchanges[exchange];
          const std::string command =
              code + "#" + std::to_string(std::count(exchanges.begin(), exchanges.begin() + exchange, code));
          auto found =
              std::find_if(commands.begin(), commands.end(), [&](const auto& entry) { return entry.first == command; });
          if (found == commands.end()) found = commands.insert(commands.end(), {command, {}});
          found->second.push_back({start, exchange});
        }
      }
      for (size_t k = 0; k < commands.size(); ++k) {
        const std::vector<Place>& places = commands[k].second;
        for (size_t cut = 0; cut < 2; ++cut) {
          // The two cuts of a command take neighbouring combinations: at
          // most one of them is the restarted till's.
          const Combination& combination = kCombinations[cut * kCombinationsPerCut + (k + cut) % kCombinationsPerCut];
          const Place& place = places[(k + cut) % places.size()];
          cases.push_back({&document, place.start, way, combination.cut, combination.autoReconnect, combination.ask,
                           place.exchange});
        }
      }
    }
  }
  return cases;
}

void expectTruthful(const std::vector<Case>& cases) {
  ::testing::Test::RecordProperty("cases", static_cast<int>(cases.size()));
  const std::vector<std::string> troubles = runSideBySide(cases, 128, makeWithCut);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(troubles[i], "") << describe(cases[i]);
}

// The table runs its tills by the hundred side by side: logging each
// exchange of each would spend more of the run on the log's lock than on
// the tills, so the handles log errors alone, each run into a new file.
class ErrorsOnlyLog : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* home = std::getenv("VKD10_HOME");
    if (home == nullptr) return;
    const std::filesystem::path log = std::filesystem::path(home) / "plix10.log";
    std::filesystem::create_directories(home);
    std::filesystem::remove(log);
    std::ofstream(std::filesystem::path(home) / "plix10_log.properties")
        << "log4cpp.rootCategory=ERROR, file\n"
           "log4cpp.appender.file=FileAppender\n"
           "log4cpp.appender.file.fileName="
        << log.string()
        << "\n"
           "log4cpp.appender.file.layout=PatternLayout\n"
           "log4cpp.appender.file.layout.ConversionPattern=%d{%Y.%m.%d %H:%M:%S.%l} %t %-5p [%c] %m%n\n";
  }
};
const auto* const kErrorsOnlyLog = ::testing::AddGlobalTestEnvironment(new ErrorsOnlyLog);

TEST(LinkLostDuringADocument, EveryReceiptEndsTruthfully) { expectTruthful(casesOf({Kind::Receipt})); }

TEST(LinkLostDuringADocument, EveryCorrectionEndsTruthfully) { expectTruthful(casesOf({Kind::Correction})); }

TEST(LinkLostDuringADocument, EveryShiftOpeningAndClosingEndsTruthfully) {
  expectTruthful(casesOf({Kind::ShiftOpening, Kind::ShiftClosing}));
}

TEST(LinkLostDuringADocument, EveryXReportAndCashDocumentEndsTruthfully) {
  expectTruthful(casesOf({Kind::XReport, Kind::CashIn, Kind::CashOut}));
}

// A cash document or an X report that loses the link inside it, at each
// place where what the register holds differs, on both AutoReconnect
// values. A document whose script never answered is cancelled, not closed:
// a close would print a cash document without its sum. One whose close the
// register refuses once the link is back is cancelled too, and the
// refusal is what the caller hears. One the register already closed (only
// its printing waits, the paper being out) gets no second close.
TEST(LinkLostInAServiceDocument, OnlyADocumentWhoseScriptAnsweredIsClosed) {
  enum class Where { ScriptLost, ScriptAnswerLost, CloseLostThenRefused, CloseAnswerLostWithoutPaper };
  // Reconnecting, the link layer asks for a lost answer again; when every
  // such request loses the link too (an outage longer than the reconnect),
  // the operation meets the lost link and settles the document itself.
  enum class Link { NoReconnect, Reconnect, ReconnectRequestsLost };
  struct Row {
    const Document* document;
    Where where;
    Link link;
  };
  const char* const kLink[] = {"no AutoReconnect", "AutoReconnect", "AutoReconnect, its repeat requests lost"};
  const char* const kWhere[] = {"script lost", "script answer lost", "close lost, then refused",
                                "close answer lost without paper"};
  std::vector<Row> rows;
  for (const Document& document : kDocuments) {
    if (!isServiceDocument(document)) continue;
    for (const Where where : {Where::ScriptLost, Where::ScriptAnswerLost, Where::CloseLostThenRefused,
                              Where::CloseAnswerLostWithoutPaper}) {
      for (const Link link : {Link::NoReconnect, Link::Reconnect, Link::ReconnectRequestsLost}) {
        // The link layer that fetches the lost answer itself hears the
        // paper out as it is.
        if (where != Where::CloseAnswerLostWithoutPaper || link == Link::NoReconnect)
          rows.push_back({&document, where, link});
      }
    }
  }
  const auto run = [](const Row& r) -> std::string {
    const auto exchanges = exchangesOf(*r.document, Start::ShiftByAnotherHandle, Way::CInterface);
    // The document's own script and close come after its "b1" (a cash
    // document reads its count with a script before).
    const auto open = std::find(exchanges.begin(), exchanges.end(), "b1");
    const auto script = std::find(open, exchanges.end(), "Q2");
    const auto close = std::find(script, exchanges.end(), "b2");
    if (close == exchanges.end()) return "no \"b1\", \"Q2\", \"b2\" in the document";
    const size_t at = static_cast<size_t>(
        ((r.where == Where::ScriptLost || r.where == Where::ScriptAnswerLost) ? script : close) - exchanges.begin());
    Till till(r.link != Link::NoReconnect);
    if (!till.prepare(Start::ShiftByAnotherHandle, Way::CInterface)) return "the till could not be prepared";
    const size_t closesBefore = till.fiscalCommands("b2");
    const bool lostCommand = r.where == Where::ScriptLost || r.where == Where::CloseLostThenRefused;
    till.cutAt(lostCommand ? Cut::CommandLost : Cut::AnswerLost, at);
    if (r.link == Link::ReconnectRequestsLost) {
      for (int i = 0; i < 6; ++i)
        till.reg.addFault({P5Sim::FaultKind::CloseConnection, -1, 0, 0, P5Sim::FaultTarget::RepeatRequest, 0});
    }
    // Paper out: the first "b2" that reaches the register is refused.
    if (r.where == Where::CloseLostThenRefused) {
      till.layer.refuse(P5Sim::kFiscalChannel, "b2", P5Sim::WireCode::of(0x3231), P5Sim::Times::once());
    }
    if (r.where == Where::CloseAnswerLostWithoutPaper) {
      till.model.with([](P5Sim::RegisterState& s) { s.documents.paperOutOnClose = true; });
    }
    const int failure = till.handle->make(*r.document, Way::CInterface);
    // Once the link is back inside the operation, a refused close is the
    // register's error, not the link's.
    if (r.where == Where::CloseLostThenRefused && r.link != Link::NoReconnect && failure != LIBPLIX_ERROR_NO_PAPER) {
      return "the refused close failed with " + std::to_string(failure) + ", not the register's error";
    }
    std::optional<bool> closed = failure == 0;
    if (failure != 0) {
      int checkFailure = 0;
      closed = till.handle->lastDocumentClosed(failure, &checkFailure);
      if (!closed) return "failed with " + std::to_string(failure) + ", the check with " + std::to_string(checkFailure);
    }
    const size_t closes = till.fiscalCommands("b2") - closesBefore;
    // The register closed the document at the first "b2": a second one
    // would print it again.
    if (r.where == Where::CloseAnswerLostWithoutPaper && closes != 1) return std::to_string(closes) + " \"b2\" sent";
    if (r.where == Where::CloseAnswerLostWithoutPaper && till.handle->code(libplix_continue_print(till.handle->raw())))
      return "the printing did not continue";
    const size_t made = till.made(*r.document);
    if (made > 1) return std::to_string(made) + " made";
    if (*closed != (made == 1))
      return *closed ? "closed, but the document is not there" : "not closed, but it is there";
    if (const std::string wrong = till.cashSums(); !wrong.empty()) return wrong;
    if (made == 0 && till.openDocument() != 0) return "the register still holds the document after the check";
    if (const std::string wrong = till.serviceDocumentsPrinted(); !wrong.empty()) return wrong;
    if (made == 0 && !till.printed(20).empty()) return "the register printed a document that is not there";
    return "";
  };
  const std::vector<std::string> troubles = runSideBySide(rows, rows.size(), run);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(troubles[i], "") << r.document->name << ", " << kWhere[static_cast<int>(r.where)] << ", "
                               << kLink[static_cast<int>(r.link)];
  }
}

// A non-fiscal document the caller opens after an X report or a cash
// document is the caller's: a link lost while printing into it leaves it
// open for the caller to go on with, the check after the failure answers
// for the document before it and neither closes nor cancels the caller's.
TEST(LinkLostInANonFiscalDocument, TheCheckLeavesItToTheCaller) {
  for (const Document* document : {&kDocuments[10], &kDocuments[11]}) {
    for (const Cut cut : {Cut::CommandLost, Cut::AnswerLost}) {
      SCOPED_TRACE(std::string(document->name) + ", " + nameOf(cut));
      ASSERT_TRUE(isServiceDocument(*document));
      Till till(false);
      ASSERT_TRUE(till.prepare(Start::ShiftByThisHandle, Way::CInterface));
      ASSERT_EQ(till.handle->make(*document, Way::CInterface), 0);
      const libplix_handle h = till.handle->raw();
      ASSERT_EQ(till.handle->code(libplix_begin_nonfiscal_document(h)), 0);
      const size_t servicePrinted = till.printed(20).size();
      till.cutAt(cut, 0);
      libplix_set_param_str(h, LIBPLIX_PARAM_TEXT, L"Спасибо за покупку");
      const int failure = till.handle->code(libplix_print_text(h));
      ASSERT_TRUE(isLinkGone(failure)) << failure;
      EXPECT_EQ(till.handle->lastDocumentClosed(failure), std::optional<bool>(true));
      EXPECT_EQ(till.openDocument() & 0xFF, 20u) << "the caller's non-fiscal document is gone";
      EXPECT_EQ(till.printed(20).size(), servicePrinted);
      EXPECT_EQ(till.handle->code(libplix_end_nonfiscal_document(h)), 0);
      EXPECT_EQ(till.printed(20).size(), servicePrinted + 1);
    }
  }
}

// Calls that sell nothing (a size estimate, a receipt opening refused for
// want of its type) leave the answer about a receipt whose close lost its
// answer as it was.
TEST(LinkLostAtTheClose, CallsThatSellNothingKeepTheAnswer) {
  const auto sale = exchangesOf(kSale, Start::ShiftByAnotherHandle, Way::CInterface);
  const size_t close = static_cast<size_t>(std::find(sale.begin(), sale.end(), "b2") - sale.begin());
  ASSERT_LT(close, sale.size());
  struct Call {
    const char* name;
    int (*run)(libplix_handle);
  };
  const Call kCalls[] = {
      {"size estimate",
       [](libplix_handle h) {
         libplix_set_param_int(h, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
         libplix_set_param_int(h, LIBPLIX_PARAM_MODE, 1);
         return libplix_open_receipt(h);
       }},
      {"receipt without a type", [](libplix_handle h) { return libplix_open_receipt(h); }},
      {"sell task that only measures",
       [](libplix_handle h) {
         libplix_set_param_str(h, LIBPLIX_PARAM_JSON_DATA,
                               L"{\"type\":\"sell\",\"checkSize\":true,\"items\":[{\"type\":\"position\","
                               L"\"name\":\"Мёд\",\"price\":300,\"quantity\":1,\"amount\":300,\"tax\":{"
                               L"\"type\":\"none\"}}],\"payments\":[{\"type\":\"cash\",\"sum\":300}]}");
         return libplix_process_json(h);
       }},
  };
  for (const Call& call : kCalls) {
    SCOPED_TRACE(call.name);
    Till till(false);
    ASSERT_TRUE(till.prepare(Start::ShiftByAnotherHandle, Way::CInterface));
    till.cutAt(Cut::AnswerLost, close);
    const int failure = till.handle->sell(Way::CInterface);
    ASSERT_TRUE(isLinkGone(failure)) << failure;
    EXPECT_NE(till.handle->errorText().find(kMayBeStored), std::wstring::npos);
    till.handle->close();
    ASSERT_TRUE(till.handle->open());
    call.run(till.handle->raw());
    EXPECT_EQ(till.handle->lastDocumentClosed(0), std::optional<bool>(true));
    EXPECT_EQ(till.receiptsStored(), 1u);
  }
}

// Only the receipt the lost link left open is cancelled for the caller: one
// the caller opens on purpose once the link is back stays, and a second
// opening is refused by the register as ever.
TEST(LinkLostInAReceipt, ReceiptOpenedOnPurposeSinceIsNotCancelled) {
  // The answer to the item itself ("bB") is lost.
  size_t itemCommand = 0;
  {
    Till clean(false);
    ASSERT_TRUE(clean.prepare(Start::ShiftByAnotherHandle, Way::CInterface));
    ASSERT_EQ(clean.handle->openReceipt(), 0);
    const size_t from = clean.framesReceived();
    ASSERT_EQ(clean.handle->registerItem(kItems[0]), 0);
    const auto commands = clean.commandsSince(from);
    itemCommand = static_cast<size_t>(std::find(commands.begin(), commands.end(), "bB") - commands.begin());
    ASSERT_LT(itemCommand, commands.size());
  }
  Till till(false);
  ASSERT_TRUE(till.prepare(Start::ShiftByAnotherHandle, Way::CInterface));
  ASSERT_EQ(till.handle->openReceipt(), 0);
  till.cutAt(Cut::AnswerLost, itemCommand);
  ASSERT_EQ(till.handle->registerItem(kItems[0]), LIBPLIX_ERROR_CONNECTION_LOST);
  till.handle->close();
  ASSERT_TRUE(till.handle->open());
  ASSERT_EQ(till.handle->cancelReceipt(), 0);
  ASSERT_EQ(till.handle->openReceipt(), 0);
  ASSERT_EQ(till.handle->registerItem({L"Мёд", 300, 1}), 0);
  till.layer.clearCommands();
  EXPECT_NE(till.handle->openReceipt(), 0);
  const auto codes = till.layer.codes(P5Sim::kFiscalChannel);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "a1"), 0);
  EXPECT_NE(till.openDocument(), 0u);
  EXPECT_EQ(till.receiptsStored(), 0u);
}

// A document asked for through the C interface while a receipt is open is
// refused by the register (a task cancels the receipt first). The
// receipt's close that loses the link afterwards is still answered for: the
// failure warns, and the check tells the receipt stored or not.
TEST(LinkLostAtTheClose, ADocumentRefusedInsideAnOpenReceiptLeavesTheAnswerToTheReceipt) {
  struct Refusal {
    const Document* document;
    Cut cut;
    bool autoReconnect;
  };
  std::vector<Refusal> refusals;
  for (const Document& document : kDocuments) {
    if (isReceipt(document) || document.kind == Kind::ShiftClosing) continue;
    for (const Cut cut : {Cut::CommandLost, Cut::AnswerLost}) {
      for (const bool autoReconnect : {false, true}) refusals.push_back({&document, cut, autoReconnect});
    }
  }
  const auto run = [](const Refusal& r) -> std::string {
    const auto upToTheClose = [&](Till& till) -> std::string {
      if (!till.prepare(Start::ShiftByThisHandle, Way::CInterface)) return "the till could not be prepared";
      if (till.handle->openReceipt() != 0 || till.handle->registerItem(kItems[0]) != 0) return "no receipt opened";
      if (till.handle->make(*r.document, Way::CInterface) == 0) return "the register made it inside an open receipt";
      return "";
    };
    size_t close = 0;
    {
      Till clean(false);
      if (const std::string wrong = upToTheClose(clean); !wrong.empty()) return wrong;
      const size_t from = clean.framesReceived();
      if (clean.handle->closeReceipt() != 0) return "the receipt did not close";
      const auto commands = clean.commandsSince(from);
      close = static_cast<size_t>(std::find(commands.begin(), commands.end(), "b2") - commands.begin());
      if (close == commands.size()) return "the close sent no \"b2\"";
    }
    Till till(r.autoReconnect);
    if (const std::string wrong = upToTheClose(till); !wrong.empty()) return wrong;
    till.cutAt(r.cut, close);
    const int failure = till.handle->closeReceipt();
    const size_t stored = till.receiptsStored();
    if (failure == 0) return stored == 1 ? "" : "closed without the receipt stored";
    if (till.handle->errorText().find(kMayBeStored) == std::wstring::npos) {
      return "the failure did not say that the receipt may be stored";
    }
    const std::optional<bool> closed = till.handle->lastDocumentClosed(failure);
    if (!closed) return "the check failed";
    if (*closed != (stored == 1))
      return *closed ? "closed with no receipt stored" : "not closed with the receipt stored";
    return "";
  };
  const std::vector<std::string> troubles = runSideBySide(refusals, refusals.size(), run);
  for (size_t i = 0; i < refusals.size(); ++i) {
    const Refusal& r = refusals[i];
    EXPECT_EQ(troubles[i], "") << r.document->name << ", " << nameOf(r.cut)
                               << (r.autoReconnect ? ", AutoReconnect" : ", no AutoReconnect");
  }
}

// A change of the registration, after a report the storage never holds and
// after a shift closing the register refused, loses the link at each of its
// exchanges in turn: a success and "closed" come only with the new
// registration stored, "not closed" only without it.
TEST(LinkLostDuringARegistration, TheAnswerIsTheStoragesWhateverCameBefore) {
  enum class Before { XReport, RefusedShiftClosing };
  struct Cutting {
    Before before;
    Way way;
    Cut cut;
    bool autoReconnect;
    size_t exchange;
  };
  const auto prepare = [](Till& till, Before before) {
    if (!till.prepare(Start::ShiftClosed, Way::CInterface)) return false;
    if (before == Before::XReport) return till.handle->report(LIBPLIX_RT_X) == 0;
    return till.handle->report(LIBPLIX_RT_CLOSE_SHIFT) != 0;
  };
  std::vector<Cutting> cuttings;
  for (const Before before : {Before::XReport, Before::RefusedShiftClosing}) {
    for (const Way way : {Way::CInterface, Way::JsonTask}) {
      Till clean(false);
      ASSERT_TRUE(prepare(clean, before));
      const size_t from = clean.framesReceived();
      ASSERT_EQ(clean.handle->reRegister(way), 0) << nameOf(way) << ": " << clean.handle->errorText().c_str();
      ASSERT_EQ(clean.stored(11), 1u);
      const size_t exchanges = clean.commandsSince(from).size();
      for (size_t exchange = 0; exchange < exchanges; ++exchange) {
        for (const Cut cut : {Cut::CommandLost, Cut::AnswerLost}) {
          for (const bool autoReconnect : {false, true})
            cuttings.push_back({before, way, cut, autoReconnect, exchange});
        }
      }
    }
  }
  const auto run = [&](const Cutting& c) -> std::string {
    Till till(c.autoReconnect);
    if (!prepare(till, c.before)) return "the till could not be prepared";
    till.cutAt(c.cut, c.exchange);
    const int failure = till.handle->reRegister(c.way);
    const size_t stored = till.stored(11);
    if (stored > 1) return "registered " + std::to_string(stored) + " times";
    if (failure == 0) return stored == 1 ? "" : "success without the registration stored";
    const std::optional<bool> closed = till.handle->lastDocumentClosed(failure);
    if (!closed) return "the check failed";
    if (*closed != (stored == 1)) return *closed ? "closed with nothing stored" : "not closed with it stored";
    return "";
  };
  const std::vector<std::string> troubles = runSideBySide(cuttings, 128, run);
  for (size_t i = 0; i < cuttings.size(); ++i) {
    const Cutting& c = cuttings[i];
    EXPECT_EQ(troubles[i], "") << (c.before == Before::XReport ? "after an X report" : "after a refused shift closing")
                               << ", " << nameOf(c.way) << ", " << nameOf(c.cut) << " at exchange " << c.exchange
                               << (c.autoReconnect ? ", AutoReconnect" : ", no AutoReconnect");
  }
}

}  // namespace
