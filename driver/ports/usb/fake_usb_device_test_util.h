// A scripted USB device behind the libusb seam, for tests: every step of
// opening can fail with a chosen code, control transfers are recorded with
// their bytes, bulk reads answer from a queue and otherwise wait out their
// timeout as a device that sends nothing would (libusb's -7).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/ports/usb/usb_backend.h"

namespace Plix10::Ports::Testing {

// One control transfer as the session received it. The bytes are copied out of the caller's
// buffer, so a test can look at them after that buffer is gone.
struct ControlTransfer {
  int requestType;
  int request;
  int value;
  int index;
  std::vector<unsigned char> data;
  unsigned int timeout;
  // Compares every field, so an expected transfer has to name the right timeout as well as the
  // right bytes.
  bool operator==(const ControlTransfer&) const = default;
};

// The scripted outcome of one bulk transfer. Left at its defaults it means success with all bytes
// taken, which is what an OUT transfer gets when nothing is queued.
struct BulkAnswer {
  int result = 0;
  std::string bytes;  // IN: what arrives; OUT: unused
  int accepted = -1;  // OUT: bytes taken; -1 all
};

// The script and the record of one device, kept apart from the sessions that use it: several
// sessions can share it one after another, and a test can still read the events once a session is
// destroyed. The mutex guards the queues and the recorded events, while the script fields are read
// without it in several places.
class FakeUsbDevice {
 public:
  // The configuration of a CDC register: control interface 0 (class 2) with
  // an interrupt endpoint, data interface 1 (class 0x0A) with bulk IN 0x81
  // and OUT 0x02.
  FakeUsbDevice() {
    UsbConfigDescriptor config;
    config.interfaces.push_back({{UsbAltSetting{0, 0x02, {0x83}}}});
    config.interfaces.push_back({{UsbAltSetting{1, 0x0A, {0x81, 0x02}}}});
    // The only entry, so it serves both as the active configuration and as index 0.
    configs.push_back({0, config});
  }

  // --- script (set before the port opens, under no lock) ---
  int initResult = 0;
  bool deviceFound = true;
  int openResult = 0;
  int vid = 0x2912;
  int pid = 0x0005;
  std::map<int, int> kernelDriver;  // interface -> 1 active, 0 not (absent: 0)
  // With 0 the interface's kernelDriver entry also drops to 0, so a later query sees the driver
  // gone; any other value leaves the entry alone.
  int detachResult = 0;
  int activeConfigResult = 0;                                // the active configuration is configs[0]
  std::vector<std::pair<int, UsbConfigDescriptor>> configs;  // by index: result, descriptor
  int claimResult = 0;
  int resetResult = 0;
  // Each control transfer takes one result from the front, whatever its request, so the order here
  // must follow the order of the transfers.
  std::deque<int> controlResults;  // next results; 0 when empty
  // A peer behind the bulk endpoints (a simulated register) instead of the
  // queues: writes go to it; reads return its count, 0 for none.
  std::function<void(const unsigned char*, int)> peerWrite;
  // Used only when both functions are set; with one of them alone the queues still answer. A
  // negative count is reported as kUsbErrorNoDevice, and 0 as a timeout.
  std::function<int(unsigned char*, int, unsigned int)> peerRead;

  // --- what happened ---
  std::vector<std::string> events;
  std::vector<ControlTransfer> controls;
  std::string written;
  std::vector<unsigned int> readTimeouts;  // of every IN transfer begun
  // Holds the size of readTimeouts at the moment of each write: two reads begun before the first
  // write give a first entry of 2.
  std::vector<size_t> readsBeforeWrite;    // IN transfers begun before each OUT
  int lastDescriptor = -1;
  int lastBus = -1;
  int lastAddress = -1;
  int askedVid = -1;
  int askedPid = -1;

  // Wakes a read that is already waiting in bulkTransfer, so an answer may be queued before or
  // after the read begins.
  void queueIn(BulkAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex);
    inQueue.push_back(std::move(answer));
    changed.notify_all();
  }
  // Needs no wake-up, since an OUT transfer never waits for an answer.
  void queueOut(BulkAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex);
    outQueue.push_back(std::move(answer));
  }
  void record(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  }
  // Returns a copy made under the lock, so the caller can walk through it while another thread
  // goes on recording.
  std::vector<std::string> eventList() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  std::string writtenBytes() {
    std::lock_guard<std::mutex> lock(mutex);
    return written;
  }
  // Counts reads still waiting and reads that timed out too, because the timeout is noted before
  // the wait starts.
  size_t readsBegun() {
    std::lock_guard<std::mutex> lock(mutex);
    return readTimeouts.size();
  }
  int count(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count(events.begin(), events.end(), event));
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<BulkAnswer> inQueue;
  std::deque<BulkAnswer> outQueue;
};

class FakeUsbSession : public UsbSession {
 public:
  explicit FakeUsbSession(std::shared_ptr<FakeUsbDevice> device) : device_(std::move(device)) {}
  // Only a successful init is matched by an "exit" event, just as libusb_exit belongs to a context
  // that was created.
  ~FakeUsbSession() override {
    if (started_) device_->record("exit");
  }

  int init(const std::string& usbfsRoot) override {
    // The event is pushed directly and not through record(), which would lock this non-recursive
    // mutex a second time and hang.
    std::lock_guard<std::mutex> lock(device_->mutex);
    device_->events.push_back("init " + usbfsRoot);
    started_ = device_->initResult == 0;
    return device_->initResult;
  }
  bool deviceFromDescriptor(int vid, int pid, int descriptor, int bus, int address) override {
    device_->record("device");
    device_->lastDescriptor = descriptor;
    device_->lastBus = bus;
    device_->lastAddress = address;
    device_->askedVid = vid;
    device_->askedPid = pid;
    // The arguments above are noted even when the lookup fails, so a test can check what was asked
    // for. A negative descriptor never finds the device, whatever the script says.
    found_ = device_->deviceFound && descriptor >= 0;
    return found_;
  }
  int openHandle(int, int) override {
    device_->record("open");
    // The handle counts as open only if the device was found before and the scripted result is 0;
    // the result itself is returned as scripted.
    open_ = found_ && device_->openResult == 0;
    return device_->openResult;
  }
  bool hasHandle() const override { return open_; }
  int deviceIds(int& vid, int& pid) override {
    vid = device_->vid;
    pid = device_->pid;
    return 0;
  }
  int kernelDriverActive(int number) override {
    // Uses find and not operator[], so asking about an interface does not add an entry for it.
    auto found = device_->kernelDriver.find(number);
    return found == device_->kernelDriver.end() ? 0 : found->second;
  }
  int detachKernelDriver(int number) override {
    device_->record("detach " + std::to_string(number));
    if (device_->detachResult == 0) device_->kernelDriver[number] = 0;
    return device_->detachResult;
  }
  int attachKernelDriver(int number) override {
    device_->record("attach " + std::to_string(number));
    device_->kernelDriver[number] = 1;
    return 0;
  }
  int activeConfig(UsbConfigDescriptor& config) override {
    // A scripted failure, or an empty list of configurations, leaves the caller's config
    // untouched.
    if (device_->activeConfigResult != 0 || device_->configs.empty()) return device_->activeConfigResult;
    config = device_->configs.front().second;
    return 0;
  }
  int configCount() override { return static_cast<int>(device_->configs.size()); }
  int configByIndex(int index, UsbConfigDescriptor& config) override {
    // An index outside the list makes at() throw std::out_of_range, so callers must stay below
    // configCount().
    const auto& entry = device_->configs.at(static_cast<size_t>(index));
    if (entry.first == 0) config = entry.second;
    return entry.first;
  }
  int claimInterface(int number) override {
    device_->record("claim " + std::to_string(number));
    return device_->claimResult;
  }
  int releaseInterface(int number) override {
    device_->record("release " + std::to_string(number));
    return 0;
  }
  int controlTransfer(int requestType, int request, int value, int index, unsigned char* data, int length,
                      unsigned int timeout) override {
    std::lock_guard<std::mutex> lock(device_->mutex);
    device_->events.push_back("control");
    // A null buffer is recorded as an empty vector, whatever length says.
    device_->controls.push_back(ControlTransfer{
        requestType, request, value, index,
        data ? std::vector<unsigned char>(data, data + length) : std::vector<unsigned char>(), timeout});
    if (device_->controlResults.empty()) return 0;
    const int result = device_->controlResults.front();
    device_->controlResults.pop_front();
    return result;
  }
  int bulkTransfer(int endpoint, unsigned char* data, int length, int& transferred, unsigned int timeout) override {
    transferred = 0;
    // Comes before the lock is taken, so the peer's functions may call the locking methods of the
    // device. This path adds nothing to events, written or readTimeouts.
    if (device_->peerWrite && device_->peerRead) return peerTransfer(endpoint, data, length, transferred, timeout);
    std::unique_lock<std::mutex> lock(device_->mutex);
    // The top bit of an endpoint address gives the direction: 0x81 & 0x80 is not zero, so it
    // reads; 0x02 & 0x80 is 0, so it writes.
    if (!(endpoint & 0x80)) {
      device_->events.push_back("bulk out");
      device_->readsBeforeWrite.push_back(device_->readTimeouts.size());
      BulkAnswer answer;
      if (!device_->outQueue.empty()) {
        answer = device_->outQueue.front();
        device_->outQueue.pop_front();
      }
      // For a length of 8, accepted -1 takes 8 bytes, 3 takes 3 and 10 is cut to 8. The bytes
      // taken are recorded even if the result is an error.
      transferred = answer.accepted < 0 ? length : std::min(answer.accepted, length);
      device_->written.append(reinterpret_cast<const char*>(data), static_cast<size_t>(transferred));
      return answer.result;
    }
    device_->readTimeouts.push_back(timeout);
    // The wait releases the mutex, which lets queueIn add an answer meanwhile. The predicate is
    // checked first, so an answer already queued is used at once.
    if (!device_->changed.wait_for(lock, std::chrono::milliseconds(timeout),
                                   [&] { return !device_->inQueue.empty(); })) {
      return kUsbErrorTimeout;
    }
    device_->events.push_back("bulk in");
    BulkAnswer& answer = device_->inQueue.front();
    transferred = std::min(length, static_cast<int>(answer.bytes.size()));
    std::copy_n(answer.bytes.begin(), transferred, data);
    // Copied out now because pop_front below destroys the answer that the reference points to.
    const int result = answer.result;
    // What did not fit stays at the front for the next read: 10 bytes read with a length of 4
    // arrive as 4, 4 and 2, each part with the same result. An answer without bytes gives its
    // result once and is removed.
    answer.bytes.erase(0, static_cast<size_t>(transferred));
    if (answer.bytes.empty()) device_->inQueue.pop_front();
    return result;
  }
  int resetDevice() override {
    device_->record("reset");
    return device_->resetResult;
  }
  // Records "close" only for an open handle, so repeated calls leave one event. Clearing found_
  // means that deviceFromDescriptor has to succeed again before openHandle can give a handle.
  void closeHandle() override {
    if (open_) device_->record("close");
    open_ = false;
    found_ = false;
  }

 private:
  int peerTransfer(int endpoint, unsigned char* data, int length, int& transferred, unsigned int timeout) {
    if (!(endpoint & 0x80)) {
      device_->peerWrite(data, length);
      transferred = length;
      return 0;
    }
    const int got = device_->peerRead(data, length, timeout);
    if (got < 0) return kUsbErrorNoDevice;
    transferred = got;
    return got > 0 ? 0 : kUsbErrorTimeout;
  }

  std::shared_ptr<FakeUsbDevice> device_;
  bool started_ = false;
  bool found_ = false;
  bool open_ = false;
};

// Makes every port's session talk to the device while alive.
class FakeUsbBackend {
 public:
  explicit FakeUsbBackend(std::shared_ptr<FakeUsbDevice> device) {
    // The lambda holds its own shared pointer, so the device lives as long as the maker, and every
    // session it makes shares the same script and record.
    setUsbSessionMaker([device] { return std::make_unique<FakeUsbSession>(device); });
  }
  ~FakeUsbBackend() { setUsbSessionMaker({}); }
  // A copy's destructor would take the maker away while the original is still in use.
  FakeUsbBackend(const FakeUsbBackend&) = delete;
  FakeUsbBackend& operator=(const FakeUsbBackend&) = delete;
};

}  // namespace Plix10::Ports::Testing
