// A point of sale that loses the TCP link to the register in the middle of a
// five-item receipt, at every exchange of it in turn. A relay between the
// driver and the simulated register drops both connections at the moment the
// register's answer to the chosen command comes: the register ran the
// command and the driver never hears so. The till then does what a careful
// point of sale does: on a failure it reopens the handle when the link is
// gone, asks whether the last document closed, and sells again only when
// the driver says it did not. Whatever the link did, the storage ends with
// exactly one receipt and nothing left open.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/capi/libplix10.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/loopback_listener.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/tcp_server.h"

namespace {

// Forwards bytes between one driver connection and the register's server;
// once armed, the first bytes the register sends while the condition holds
// are not forwarded: both connections drop instead. Later connections are
// forwarded as they come.
class CuttingRelay {
 public:
  explicit CuttingRelay(int registerPort) : registerPort_(registerPort) {}
  ~CuttingRelay() { stop(); }
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  int start() {
    int port = 0;
    listener_ = P5Sim::listenOnLoopback(0, 4, port);
    if (listener_ < 0) return -1;
    running_ = true;
    worker_ = std::thread([this] { loop(); });
    return port;
  }
  void stop() {
    if (!running_.exchange(false)) return;
    worker_.join();
    closePair();
    ::close(listener_);
  }
  void cutOnceWhen(std::function<bool()> condition) {
    std::lock_guard<std::mutex> lock(mutex_);
    condition_ = std::move(condition);
  }
  bool hasCut() const { return cut_; }

 private:
  void closePair() {
    for (int* side : {&client_, &upstream_}) {
      if (*side < 0) continue;
      ::shutdown(*side, SHUT_RDWR);
      ::close(*side);
      *side = -1;
    }
  }
  static bool sendAll(int socket, const uint8_t* bytes, ssize_t count) {
    for (ssize_t sent = 0; sent < count;) {
      const ssize_t n = ::send(socket, bytes + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += n;
    }
    return true;
  }
  void accept() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    closePair();
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(registerPort_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (upstream >= 0) ::close(upstream);
      ::close(client);
      return;
    }
    int yes = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ::setsockopt(upstream, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    client_ = client;
    upstream_ = upstream;
  }
  void loop() {
    uint8_t buffer[4096];
    while (running_) {
      pollfd wait[3] = {{listener_, POLLIN, 0}, {client_, POLLIN, 0}, {upstream_, POLLIN, 0}};
      if (::poll(wait, 3, 10) <= 0) continue;
      if (wait[0].revents & POLLIN) {
        accept();
        continue;
      }
      if (client_ >= 0 && wait[1].revents != 0) {
        const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
        if (n <= 0 || !sendAll(upstream_, buffer, n)) {
          closePair();
          continue;
        }
      }
      if (upstream_ >= 0 && wait[2].revents != 0) {
        const ssize_t n = ::recv(upstream_, buffer, sizeof buffer, 0);
        if (n > 0 && !cut_ && cutNow()) {
          cut_ = true;
          closePair();
        } else if (n <= 0 || !sendAll(client_, buffer, n)) {
          closePair();
        }
      }
    }
  }

  bool cutNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    return condition_ && condition_();
  }

  const int registerPort_;
  std::mutex mutex_;
  std::function<bool()> condition_;
  int listener_ = -1;
  int client_ = -1;
  int upstream_ = -1;
  std::atomic<bool> running_{false};
  std::atomic<bool> cut_{false};
  std::thread worker_;
};

enum class Way { CInterface, JsonTask };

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

// One register with its relay and a driver handle on it, the shift open.
class Till {
 public:
  explicit Till(bool autoReconnect) : autoReconnect_(autoReconnect) {
    model.attach(layer);
    model.with([](P5Sim::RegisterState& s) {
      s.status.shiftOpen = true;
      s.fiscalStorage.shift.open = true;
      // A storage in use: its count says nothing by chance.
      s.fiscalStorage.status.lastDocumentNumber = 40;
    });
    relay_ = std::make_unique<CuttingRelay>(server.start(0));
    port_ = relay_->start();
    libplix_create(&handle);
  }
  ~Till() {
    libplix_close(handle);
    libplix_destroy(&handle);
    relay_->stop();
    server.stop();
  }

  bool open() {
    const std::wstring settings = L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                  std::to_wstring(port_) + L",\"AutoReconnect\":" +
                                  (autoReconnect_ ? L"true" : L"false") + L"}";
    return libplix_set_settings(handle, settings.c_str()) == 0 && libplix_open(handle) == 0;
  }
  // Commands the register ran on its application channels.
  size_t executed() const {
    return layer.commands(P5Sim::kFiscalChannel).size() + layer.commands(P5Sim::kSystemChannel).size() +
           layer.commands(P5Sim::kMiniPosChannel).size();
  }
  // The answer to the sale's exchange `index` (from 0) is lost.
  void cutAtExchange(size_t index) {
    const size_t last = executed() + index;
    relay_->cutOnceWhen([this, last] { return executed() > last; });
  }
  // The answer to the first fiscal command `code` is lost, or to the fiscal
  // command `after` commands later.
  void cutAfterCommand(const std::string& code, size_t after) {
    relay_->cutOnceWhen([this, code, after] {
      const auto codes = layer.codes(P5Sim::kFiscalChannel);
      const auto found = std::find(codes.begin(), codes.end(), code);
      return found != codes.end() && static_cast<size_t>(codes.end() - found) > after;
    });
  }
  bool hasCut() const { return relay_->hasCut(); }

  int code(int result) const { return result < 0 ? libplix_error_code(handle) : 0; }
  std::wstring errorText() const {
    std::vector<wchar_t> text(512);
    libplix_error_description(handle, text.data(), static_cast<int>(text.size()));
    return text.data();
  }

  int sellThroughCInterface() {
    libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
    libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
    if (const int failed = code(libplix_open_receipt(handle))) return failed;
    for (const Item& item : kItems) {
      libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, item.name);
      libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, item.price);
      libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, item.quantity);
      libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_NO);
      if (const int failed = code(libplix_registration(handle))) return failed;
    }
    libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH);
    return code(libplix_close_receipt(handle));
  }
  int sellThroughTask() {
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, kSellTask);
    return code(libplix_process_json(handle));
  }
  int sell(Way way) { return way == Way::CInterface ? sellThroughCInterface() : sellThroughTask(); }

  // Whether the last document reached the storage, asked as a point of sale
  // asks after a failure: with the link gone, the handle is reopened first.
  // Nothing when even that fails.
  std::optional<bool> lastDocumentClosed(int failure) {
    const bool linkGone = failure == LIBPLIX_ERROR_NO_CONNECTION || failure == LIBPLIX_ERROR_CONNECTION_LOST;
    if (linkGone) {
      libplix_close(handle);
      if (!open()) return std::nullopt;
    }
    if (libplix_check_document_closed(handle) < 0) return std::nullopt;
    return libplix_get_param_bool(handle, LIBPLIX_PARAM_DOCUMENT_CLOSED) != 0;
  }

  size_t receiptsStored() const {
    const auto documents = model.state().fiscalStorage.documents;
    return static_cast<size_t>(
        std::count_if(documents.begin(), documents.end(), [](const P5Sim::FnDocument& d) { return d.type == 3; }));
  }
  uint32_t openDocument() const { return model.state().status.documentType; }

  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  P5Sim::TcpServer server{reg};
  libplix_handle handle = nullptr;

 private:
  const bool autoReconnect_;
  std::unique_ptr<CuttingRelay> relay_;
  int port_ = 0;
};

const wchar_t kMayBeStored[] = L"чек мог сохраниться в ФН";

// What one sale with a cut came to, in words for the failure message.
struct Outcome {
  std::string trouble;  // empty when every promise held
};

// The till sells; on a failure it asks, and sells again only on "not
// closed", at most twice more.
Outcome sellWithCut(Way way, bool autoReconnect, size_t cutIndex) {
  Till till(autoReconnect);
  if (!till.open()) return {"the handle did not open"};
  till.cutAtExchange(cutIndex);
  std::string log;
  bool sold = false;
  for (int attempt = 0; attempt < 3 && !sold; ++attempt) {
    const int failure = till.sell(way);
    if (failure == 0) {
      sold = true;
      if (till.receiptsStored() == 0) return {"success with no receipt in the storage"};
      break;
    }
    const bool warned = till.errorText().find(kMayBeStored) != std::wstring::npos;
    log += " failed " + std::to_string(failure);
    const std::optional<bool> closed = till.lastDocumentClosed(failure);
    if (!closed) return {log + ", and the check after it failed too"};
    log += *closed ? " (closed)" : " (not closed)";
    if (*closed) {
      if (till.receiptsStored() == 0) return {log + ": closed with no receipt in the storage"};
      if (!warned) return {log + ": the failure did not say that the receipt may be stored"};
      sold = true;
    }
  }
  if (!till.hasCut()) return {"the link was never cut (index beyond the sale)"};
  if (!sold) return {log + ": never sold"};
  if (till.receiptsStored() != 1) return {log + ": " + std::to_string(till.receiptsStored()) + " receipts stored"};
  if (till.openDocument() != 0) return {log + ": a document is left open"};
  return {};
}

// How many exchanges a clean sale takes.
size_t exchangesOfASale(Way way) {
  Till till(false);
  if (!till.open()) return 0;
  const size_t before = till.executed();
  if (till.sell(way) != 0) return 0;
  return till.executed() - before;
}

class LinkLostDuringASale : public ::testing::TestWithParam<std::tuple<Way, bool>> {};

// Every exchange of the sale is cut once; the runs are independent tills,
// so they run side by side (a reconnecting driver waits seconds).
TEST_P(LinkLostDuringASale, EveryExchangeEndsInExactlyOneStoredReceipt) {
  const auto [way, autoReconnect] = GetParam();
  const size_t exchanges = exchangesOfASale(way);
  ASSERT_GT(exchanges, 10u);
  RecordProperty("exchanges", static_cast<int>(exchanges));
  constexpr size_t kSideBySide = 16;
  for (size_t first = 0; first < exchanges; first += kSideBySide) {
    std::vector<std::future<Outcome>> runs;
    for (size_t index = first; index < std::min(exchanges, first + kSideBySide); ++index) {
      runs.push_back(std::async(std::launch::async, [way = way, autoReconnect = autoReconnect, index] {
        return sellWithCut(way, autoReconnect, index);
      }));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].get().trouble, "") << "cut after exchange " << first + i << " of " << exchanges;
    }
  }
}

// The close went out and its answer, or that of the read after it, never
// came: the failure says that the receipt may be stored, and the same
// handle, reopened, finds it stored.
TEST(LinkLostAtTheClose, FailureWarnsAndTheReopenedHandleFindsTheReceipt) {
  for (const Way way : {Way::CInterface, Way::JsonTask}) {
    for (const size_t after : {0u, 1u}) {
      SCOPED_TRACE(std::string(way == Way::CInterface ? "C interface" : "task") + ", commands after the close " +
                   std::to_string(after));
      Till till(false);
      ASSERT_TRUE(till.open());
      till.cutAfterCommand("b2", after);
      const int failure = till.sell(way);
      EXPECT_EQ(failure, LIBPLIX_ERROR_CONNECTION_LOST);
      EXPECT_NE(till.errorText().find(kMayBeStored), std::wstring::npos) << till.errorText();
      EXPECT_EQ(till.receiptsStored(), 1u);
      EXPECT_EQ(till.lastDocumentClosed(failure), std::optional<bool>(true));
    }
  }
}

// Only the receipt the lost link left open is cancelled for the caller: one
// the caller opens on purpose once the link is back stays, and a second
// opening is refused by the register as ever.
TEST(LinkLostInAReceipt, ReceiptOpenedOnPurposeSinceIsNotCancelled) {
  Till till(false);
  ASSERT_TRUE(till.open());
  till.cutAfterCommand("bB", 0);
  ASSERT_EQ(till.sellThroughCInterface(), LIBPLIX_ERROR_CONNECTION_LOST);
  libplix_close(till.handle);
  ASSERT_TRUE(till.open());
  ASSERT_EQ(till.code(libplix_cancel_receipt(till.handle)), 0);
  libplix_set_param_int(till.handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
  libplix_set_param_int(till.handle, 1055, LIBPLIX_TT_OSN);
  ASSERT_EQ(till.code(libplix_open_receipt(till.handle)), 0);
  libplix_set_param_str(till.handle, LIBPLIX_PARAM_COMMODITY_NAME, L"Мёд");
  libplix_set_param_double(till.handle, LIBPLIX_PARAM_PRICE, 300);
  libplix_set_param_double(till.handle, LIBPLIX_PARAM_QUANTITY, 1);
  ASSERT_EQ(till.code(libplix_registration(till.handle)), 0);
  till.layer.clearCommands();
  libplix_set_param_int(till.handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
  libplix_set_param_int(till.handle, 1055, LIBPLIX_TT_OSN);
  EXPECT_NE(till.code(libplix_open_receipt(till.handle)), 0);
  const auto codes = till.layer.codes(P5Sim::kFiscalChannel);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "a1"), 0);
  EXPECT_NE(till.openDocument(), 0u);
  EXPECT_EQ(till.receiptsStored(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, LinkLostDuringASale,
                         ::testing::Combine(::testing::Values(Way::CInterface, Way::JsonTask), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Way::CInterface ? "CInterface" : "JsonTask") +
                                  (std::get<1>(info.param) ? "AutoReconnect" : "NoAutoReconnect");
                         });

}  // namespace
