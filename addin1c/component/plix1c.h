// The component object the 1C host creates: the host-facing operations, the
// dispatcher of the 36 methods, the device records and the component
// settings. One object owns its driver handles; calls on it must not overlap.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "addin1c/component/document_steps.h"
#include "addin1c/marking_codes.h"
#include "addin1c/nativeapi/addin_def_base.h"
#include "addin1c/nativeapi/component_base.h"
#include "addin1c/nativeapi/memory_manager.h"
#include "addin1c/plix10_library.h"
#include "addin1c/plix10_library_in_process.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace Quen::Component1C::FiscalPrinter {

// The Android form holds the driver in the same library; the desktop form
// binds it at run time.
#if PLIX_ADDIN_ANDROID
using DriverBinding = Plix10LibraryInProcess;
#else
using DriverBinding = Plix10Library;
#endif

class InputXml;
class OutputXml;

extern const wchar_t* const kClassName;
extern const wchar_t* const kComponentVersion;

class Plix1C : public IComponentBase {
 public:
  struct Device {
    void* handle = nullptr;
    Json::Value settings;
    bool closeOnDisconnect = true;
  };

  explicit Plix1C(const std::wstring& className);
  ~Plix1C() override;
  Plix1C(const Plix1C&) = delete;
  Plix1C& operator=(const Plix1C&) = delete;

  // IInitDoneBase
  bool Init(void* connection) override;
  bool setMemManager(void* memory) override;
  long GetInfo() override;
  void Done() override;
  // ILanguageExtenderBase
  bool RegisterExtensionAs(WCHAR_T** extensionName) override;
  long GetNProps() override;
  long FindProp(const WCHAR_T* propertyName) override;
  const WCHAR_T* GetPropName(long property, long alias) override;
  bool GetPropVal(const long property, tVariant* value) override;
  bool SetPropVal(const long property, tVariant* value) override;
  bool IsPropReadable(const long property) override;
  bool IsPropWritable(const long property) override;
  long GetNMethods() override;
  long FindMethod(const WCHAR_T* methodName) override;
  const WCHAR_T* GetMethodName(const long method, const long alias) override;
  long GetNParams(const long method) override;
  bool GetParamDefValue(const long method, const long parameter, tVariant* value) override;
  bool HasRetVal(const long method) override;
  bool CallAsProc(const long method, tVariant* parameters, const long count) override;
  bool CallAsFunc(const long method, tVariant* result, tVariant* parameters, const long count) override;
  // LocaleBase
  void SetLocale(const WCHAR_T* locale) override;

  Plix10Library& lib();
  std::wstring getMainDriverPath() const;
  void logDebug(const std::wstring& text);
  void logInfo(const std::wstring& text);
  void logError(const std::wstring& text);
  void resetError(int code, const std::wstring& description);

  Device device(const std::wstring& id) const;
  static void prepareXML(tinyxml2::XMLDocument& document);
  // The register's clock as the driver's integer date-time (seconds).
  int getCurrentTime(void* handle);
  // The accepted marking codes of a driver handle; empty on first use.
  Marking::MarkingCodes& markingCodes(void* handle) { return m_markingCodes[handle]; }

  // Document lines as items of a task's "items". The fiscal line asks the
  // register for its format version when an element is given, and for its
  // clock and a tax calculation under the 18 % rule; driver failures,
  // an unchecked marking code, an unsupported product code and a bad date
  // throw RegularErrorException.
  Json::Value formFiscalString(const Device& device, const std::string& name, const std::string& quantity,
                               const std::string& price, const std::string& amount, const std::string& discount,
                               const std::string& vatRate, const std::string& vatAmount, int department,
                               const tinyxml2::XMLElement* fiscalString);
  static Json::Value formNonFiscalString(const std::string& text);
  // value: the decoded bytes. A type outside the table throws 157.
  Json::Value formBarcode(const Device& device, const std::string& type, const std::string& value);
  // Prints the text lines and barcodes of "Positions" as one "nonFiscal" task.
  void processNonFiscalDoc(const Device& device, const tinyxml2::XMLElement* positions);

  // Component settings.
  void setDefaultSettings();
  void applyConnectionParameters(const std::wstring& xml);
  void applySettings(void* handle);
  int compareSettings(void* existing, void* candidate);
  void writeDeviceSettings(void* handle);
  bool closeOnDisconnectFor(void* handle);
  const Json::Value& settings() const { return m_settings; }

  // Settings form.
  std::wstring parametersTable();
  Json::Value getDriverMapping(void* handle, const std::wstring& key);
  static Json::Value getDeviceOfdChannelMapping();

  // What tests and the host program look at.
  const std::vector<void*>& driverHandles() const { return m_driverHandles; }

  // The receipt and correction conversions: the package's elements into one
  // task run on the device; the fiscal numbers of its result. Nothing reaches
  // the device when a package fails its own checks.
  DocumentOutputs processReceipt(const Device& device, bool electronically, const tinyxml2::XMLElement* parameters,
                                 const tinyxml2::XMLElement* positions, const tinyxml2::XMLElement* payments,
                                 const tinyxml2::XMLElement* electronicPaymentInfo);
  DocumentOutputs processCorrection(const Device& device, bool electronically, const tinyxml2::XMLElement* parameters,
                                    const tinyxml2::XMLElement* positions, const tinyxml2::XMLElement* payments);
  size_t deviceCount() const { return m_devices.size(); }
  int lastErrorCode() const { return m_lastErrorCode; }
  const std::wstring& lastErrorDescription() const { return m_lastErrorDescription; }

 private:
  void runBranch(long method, tVariant* result, tVariant* params, bool& handled);
  // Branches of the interface and connection methods.
  void getDescription(tVariant* params);
  void setParameter(tVariant* params);
  void open(tVariant* idParameter);
  void close(tVariant* params);
  bool deviceTest(tVariant* result, tVariant* description, tVariant* secondOutput);
  void getNativePointer(tVariant* params);
  void equipmentParameters(tVariant* params);
  void setApplicationInformation(tVariant* params);
  // Steps the device branches share: the device named by parameter 0 (with
  // its log line), the input XML of a parameter (logged), the output XML
  // into a parameter (logged).
  Device namedDevice(tVariant* idParameter);
  std::unique_ptr<InputXml> inputParameters(tVariant* parameter);
  void outputParameters(tVariant* parameter, const OutputXml& output);
  // Branches of the shift, status and report methods.
  void openShift(tVariant* params);
  void closeShift(tVariant* params);
  void printXReport(tVariant* params);
  void getCurrentStatus(tVariant* params);
  void reportCurrentStatusOfSettlements(tVariant* params);
  void openCashDrawer(tVariant* params);
  void getLineLength(tVariant* params);
  void printCheckCopy(tVariant* params);
  // Branches of the registration data methods.
  void getDataKKT(tVariant* params);
  void operationFN(tVariant* params);
  // Branches of the receipt, correction and cash methods.
  void processCheck(tVariant* params, bool correction);
  void cashInOutcome(tVariant* params);
  // The members of a correction task that its format version decides.
  void processCorrection105(const Device& device, Json::Value& task, const tinyxml2::XMLElement* positions);
  void processCorrection110(const Device& device, Json::Value& task, const tinyxml2::XMLElement* parameters,
                            const tinyxml2::XMLElement* positions);
  void processCorrection120(const Device& device, Json::Value& task, const tinyxml2::XMLElement* parameters,
                            const tinyxml2::XMLElement* positions);
  void writeCorrectionForm(const Device& device, Json::Value& task, const tinyxml2::XMLElement* parameters,
                           const tinyxml2::XMLElement* positions, bool ffd12);
  // The receipt lines of "Positions" appended to "items", in their order.
  void appendPositionItems(const Device& device, Json::Value& items, const tinyxml2::XMLElement* positions);
  // Branches of the marking-code methods.
  void openSessionRegistrationKM(tVariant* params);
  void closeSessionRegistrationKM(tVariant* params);
  void requestKM(tVariant* params);
  void getProcessingKMResult(tVariant* params);
  void confirmKM(tVariant* params);
  // Branch of the text document method.
  void printTextDocument(tVariant* params);
  void logConnectionParameters(const std::wstring& type, const std::wstring& parameters);
  void putString(tVariant* target, const std::wstring& text);
  // Drops a destroyed handle from the list, the device records and the
  // marking codes, so that no later call reaches the driver with it.
  void forgetHandle(void* handle);
  void destroyHandle(void* handle);

  IMemoryManager* m_memoryManager = nullptr;
  IAddInDefBaseEx* m_connection = nullptr;
  bool m_russianLocale = false;
  std::vector<void*> m_driverHandles;
  std::map<std::wstring, Device> m_devices;
  std::wstring m_className;
  int m_lastErrorCode = 0;
  std::wstring m_lastErrorDescription = L"Ошибок нет";
  DriverBinding m_library;
  Json::Value m_settings;
  int m_deviceCounter = 0;
  std::map<void*, Marking::MarkingCodes> m_markingCodes;
};

}  // namespace Quen::Component1C::FiscalPrinter
