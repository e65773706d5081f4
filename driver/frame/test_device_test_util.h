// A scriptable device and its detector for the frame's tests. Tests bind the
// detector where the device layers bind theirs, so a handle reaches it
// through the same model checks and factory look-up as a shipped one.
#pragma once

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "driver/frame/detector_factories.h"
#include "driver/frame/stub_fiscal_printer.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Testing {

// What the test device answers; shared by every device a test detector makes.
struct TestScript {
  std::wstring serialNumber = L"00106700000001";
  int portType = 2;
  int portSubType = 0;
  bool shiftOpened = false;
  bool documentOpened = false;
  int openFailure = 0;  // error code that open throws; 0 for success
  std::atomic<int> opens{0};
  std::atomic<int> closes{0};
  std::atomic<int> stateQueries{0};
  std::function<void(Utils::Properties& out)> printText;  // the one operation it carries out
  std::function<bool(int number)> secretSetting;          // which device settings are secret
};

class TestFiscalPrinter : public StubFiscalPrinter {
 public:
  TestFiscalPrinter(void* handle, const Settings& settings, TestScript& script)
      : StubFiscalPrinter(handle, settings), script_(script) {}

  void close() override { opened_ = false; }
  bool isOpened() const override { return opened_; }
  void printText(const Utils::Properties&, Utils::Properties& out, const Utils::Properties&) override {
    if (script_.printText) script_.printText(out);
  }
  void readModelFlags(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) override {}
  Utils::Encodings::Encoding getAttributesEncoding() const override { return Utils::Encodings::Cp866; }
  void init(int, Ports::AbstractPort*, const KKTParameter*, const unsigned char*) override { opened_ = true; }
  const unsigned char* getGuiParameters() const override { return nullptr; }
  const KKTParameter* getParameters() const override { return nullptr; }
  char* getGuiPatternQueries() const override { return nullptr; }
  void enableAutoCliche() override {}
  void disableAutoCliche() override {}
  bool isSecretSetting(int number) const override { return script_.secretSetting && script_.secretSetting(number); }
  std::wstring getSerialNumber() override { return script_.serialNumber; }
  int getDeviceModel() override { return 67; }
  Platform getDevicePlatform() override { return Platform50; }
  int getPortType() override { return script_.portType; }
  int getPortSubType() override { return script_.portSubType; }
  void getStateForAssistant(bool& shiftOpened, bool& documentOpened) override {
    ++script_.stateQueries;
    shiftOpened = script_.shiftOpened;
    documentOpened = script_.documentOpened;
  }

 private:
  TestScript& script_;
  bool opened_ = false;
};

class TestDetector : public FiscalPrinterDetector {
 public:
  TestDetector(void* handle, const Settings& settings, TestScript& script)
      : FiscalPrinterDetector(handle, settings),
        script_(script),
        device_(std::make_unique<TestFiscalPrinter>(handle, settings, script)) {}
  ~TestDetector() override { device_->close(); }

  FiscalPrinter* fiscalPrinter() override { return device_.get(); }
  void open() override {
    ++script_.opens;
    if (script_.openFailure != 0) throw Utils::Exception(script_.openFailure, L"");
    device_->init(settings().Model, nullptr, nullptr, nullptr);
  }
  void close() override {
    ++script_.closes;
    device_->close();
  }
  bool isOpened() override { return device_->isOpened(); }

 private:
  TestScript& script_;
  std::unique_ptr<TestFiscalPrinter> device_;
};

// Binds one factory to every detector kind and to the remote-connection
// client for the life of the object, and puts back what was bound before.
class DetectorFactoryScope {
 public:
  explicit DetectorFactoryScope(const DetectorFactory& factory) {
    for (size_t i = 0; i < std::size(kKinds); ++i) {
      previous_[i] = detectorFactory(kKinds[i]);
      setDetectorFactory(kKinds[i], factory);
    }
    previousRemote_ = remoteConnectionDetectorFactory();
    setRemoteConnectionDetectorFactory(factory);
  }
  ~DetectorFactoryScope() {
    for (size_t i = 0; i < std::size(kKinds); ++i) setDetectorFactory(kKinds[i], previous_[i]);
    setRemoteConnectionDetectorFactory(previousRemote_);
  }
  DetectorFactoryScope(const DetectorFactoryScope&) = delete;
  DetectorFactoryScope& operator=(const DetectorFactoryScope&) = delete;

 private:
  static constexpr DetectorKind kKinds[] = {DetectorKind::Protocol5, DetectorKind::AndroidService};
  DetectorFactory previous_[std::size(kKinds)];
  DetectorFactory previousRemote_;
};

// Binds the test detector for the life of the object.
class TestDetectorScope {
 public:
  TestDetectorScope()
      : binding_([this](void* handle, const Settings& settings) -> FiscalPrinterDetector* {
          return new TestDetector(handle, settings, script);
        }) {}
  TestDetectorScope(const TestDetectorScope&) = delete;
  TestDetectorScope& operator=(const TestDetectorScope&) = delete;

  TestScript script;

 private:
  DetectorFactoryScope binding_;
};

}  // namespace Plix10::FiscalPrinter::Testing
