// The register's answers as the device's readers take them apart: the
// status word and block, the printer status, the device information, the
// registration parameters, the journal searches and the record lists. The
// device runs over the in-process simulated register; for one input, the
// register answers every fiscal command (or the one the reader names) with
// the input's fields, split as the link splits an answer. The first byte
// picks the reader, the second its parameter. A reader gives its outputs or
// a driver error, never another fault.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/platform/fake_host_platform.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/quen50_timings.h"
#include "driver/protocol5/startup/startup_timings.h"
#include "driver/utils/exception.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/sim_port.h"

namespace {

using Plix10::FiscalPrinter::Quen::Quen50FiscalPrinter;

constexpr int kFiscal = P5Sim::kFiscalChannel;

// The answer of this input: for one command code, or for every fiscal
// command when the code is empty.
struct Override {
  std::mutex mutex;
  bool active = false;
  std::string code;
  std::vector<P5Sim::Bytes> fields;
};

class Rig {
 public:
  static Rig& get() {
    static Rig rig;
    return rig;
  }
  Quen50FiscalPrinter* device() { return device_.get(); }
  void answerWith(const std::string& code, std::vector<P5Sim::Bytes> fields) {
    std::lock_guard lock(override_.mutex);
    override_.active = true;
    override_.code = code;
    override_.fields = std::move(fields);
  }
  void stopAnswering() {
    std::lock_guard lock(override_.mutex);
    override_.active = false;
    layer_.clearCommands();
  }

 private:
  Rig() {
    platform_.fake->folders[Plix10::Utils::HostFolder::Tables] = (Plix10::Fuzz::scratch().path() / "tables").string();
    layer_.setModel([this](int channel, const P5Sim::Command& command) -> std::optional<P5Sim::Reply> {
      {
        std::lock_guard lock(override_.mutex);
        if (override_.active && channel == kFiscal && (override_.code.empty() || override_.code == command.code))
          return P5Sim::Reply::ok(override_.fields);
      }
      return model_.answer(channel, command);
    });
    device_ = std::make_unique<Quen50FiscalPrinter>(nullptr, Plix10::FiscalPrinter::Settings(),
                                                    Plix10::FiscalPrinter::Quen::MarkingTable());
    auto port = std::make_unique<P5Sim::SimPort>(register_, true);
    port->open();
    device_->transport()->setTimings(Plix10::FiscalPrinter::Quen::Quen50Timings::scaled(50));
    device_->setStartupTimings(Plix10::FiscalPrinter::Quen::StartupTimings::scaled(100));
    try {
      device_->init(69, port.release(), nullptr, nullptr);
    } catch (const Plix10::Utils::NeedRecreateDriver&) {
      // The start-up's model round ends this way; the device works on.
    }
    layer_.clearCommands();
  }
  ~Rig() {
    if (device_) device_->close();
  }

  Plix10::Utils::Testing::FakeHostPlatformScope platform_;
  P5Sim::Register register_;
  P5Sim::RegisterModel model_;
  P5Sim::CommandLayer layer_{register_};
  Override override_;
  std::unique_ptr<Quen50FiscalPrinter> device_;
};

// A list that deletes its values, as the callers of the device do.
struct Owned : Plix10::Utils::Properties {
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }
};

// Registration parameters the driver reads by tag.
constexpr unsigned kTags[] = {1009, 1013, 1017, 1018, 1036, 1037, 1046, 1048, 1055, 1056, 1057, 1060,
                              1062, 1117, 1187, 1188, 1189, 1190, 1193, 1207, 1209, 1221, 1290};
// Record lists that only read the register.
constexpr int kRecordTypes[] = {LIBPLIX_RT_LAST_DOCUMENT_LINES,
                                LIBPLIX_RT_FN_DOCUMENT_TLVS,
                                LIBPLIX_RT_FN_REGISTRATION_TLVS,
                                LIBPLIX_RT_FN_SUM_COUNTERS,
                                LIBPLIX_RT_FN_QUANTITY_COUNTERS,
                                LIBPLIX_RT_FN_UNSENT_DOCS_COUNTERS,
                                LIBPLIX_RT_SETTINGS,
                                LIBPLIX_RT_SCRIPTS_INFO};

void readRecords(Quen50FiscalPrinter& device, int type, unsigned number) {
  Owned in, out, user;
  in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_RECORDS_TYPE, type));
  in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_DOCUMENT_NUMBER, number));
  in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_REGISTRATION_NUMBER, number));
  in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_FN_COUNTERS_TYPE, number % 2));
  device.beginReadRecords(in, out, user);
  Owned none;
  try {
    // A list of answers that never says "no more" is cut here.
    for (int record = 0; record < 32; ++record) {
      Owned next;
      device.readNextRecord(none, next, user);
    }
  } catch (const Plix10::Utils::Exception&) {
    // the end of the list, or an answer the reader refused
  }
  Owned ended;
  device.endReadRecords(none, ended, user);
}

void read(Quen50FiscalPrinter& device, Rig& rig, uint8_t reader, uint8_t parameter, std::vector<P5Sim::Bytes> fields) {
  Owned in, out, user;
  switch (reader % 8) {
    case 0:
      rig.answerWith("13", std::move(fields));
      device.doGetStatus(out);
      return;
    case 1:
      rig.answerWith("01", std::move(fields));
      (void)device.doGetStatusBytes();
      return;
    case 2:
      rig.answerWith("02", std::move(fields));
      (void)device.doGetPrinterStatus();
      return;
    case 3:
      rig.answerWith("21", std::move(fields));
      (void)device.doGetDeviceInfo();
      return;
    case 4:
      rig.answerWith("", std::move(fields));
      (void)device.getRegistrationParam(kTags[parameter % std::size(kTags)]);
      return;
    case 5:
      rig.answerWith("", std::move(fields));
      device.getLastDocumentJournal(in, out, user);
      return;
    case 6:
      rig.answerWith("", std::move(fields));
      in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_DOCUMENT_NUMBER, parameter));
      device.findDocumentInJournal(in, out, user);
      return;
    default:
      rig.answerWith("", std::move(fields));
      readRecords(device, kRecordTypes[parameter % std::size(kRecordTypes)], parameter);
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plix10::Fuzz::useScratchHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Rig& rig = Rig::get();
  Quen50FiscalPrinter* device = rig.device();
  if (device == nullptr) return 0;
  const Plix10::FiscalPrinter::Quen::Fields split = Plix10::FiscalPrinter::Quen::parseBuff(data + 2, size - 2);
  std::vector<P5Sim::Bytes> fields;
  for (size_t i = 0; i < split.size(); ++i) fields.push_back(split[i].buffer());
  try {
    read(*device, rig, data[0], data[1], std::move(fields));
  } catch (const Plix10::Utils::Exception&) {
    // a driver error: the answer was refused
  }
  rig.stopAnswering();
  return 0;
}
