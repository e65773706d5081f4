// The branches of the interface, settings, connection and test methods: how
// a device ID comes into being and which driver handle stands behind it.
#include <algorithm>

#include <tinyxml2.h>

#include "addin1c/component/download_url.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/component/xml_input.h"
#include "addin1c/errors.h"
#include "addin1c/method_table.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/string_utils.h"
#include "addin1c/text_conversions.h"
#include "addin1c/value_conversions.h"
#include "addin1c/variants.h"

namespace Quen::Component1C::FiscalPrinter {

using Errors::RegularErrorException;
using Utils::fromIntegerW;
using Utils::getString;
using Utils::utf8ToWstr;
using Utils::wstrToUtf8;

namespace {

// Goes with code 0 wherever a branch resets the last error itself.
const wchar_t* const kNoError = L"Ошибок нет";
const wchar_t* const kAdditionalActions = L"<?xml version=\"1.0\" encoding=\"utf-8\" ?><Actions></Actions>";

// Both setParameter() and withoutPasswords() rely on this list, so another secret setting has to
// be added here to stay out of both log lines. The match is exact and case-sensitive.
bool isPassword(const std::wstring& name) { return name == L"AccessPassword" || name == L"UserPassword"; }

// The text SetParameter stores for a value of that variant type.
std::wstring valueText(const tVariant& v) {
  // Types without a case, such as a double or an empty variant, give an empty text and no error,
  // so setParameter() then stores an empty value under the name.
  switch (v.vt) {
    case VTYPE_I2:
      return fromIntegerW(v.int16Value);
    case VTYPE_I4:
      return fromIntegerW(v.int32Value);
    case VTYPE_BOOL:
      return v.boolValue ? L"true" : L"false";
    case VTYPE_I1:
      // Widened to int so that the value is formatted as a number and not as a character type; -5
      // becomes "-5".
      return fromIntegerW(static_cast<int>(v.int8Value));
    case VTYPE_UI1:
      return fromIntegerW(static_cast<unsigned>(v.uint8Value));
    case VTYPE_UI2:
      return fromIntegerW(v.uint16Value);
    case VTYPE_UI4:
      return fromIntegerW(v.uint32Value);
    case VTYPE_I8:
      return fromIntegerW(static_cast<long long>(v.int64Value));
    case VTYPE_UI8:
      return fromIntegerW(static_cast<unsigned long long>(v.uint64Value));
    case VTYPE_INT:
      return fromIntegerW(v.intValue);
    case VTYPE_UINT:
      return fromIntegerW(static_cast<unsigned>(v.uint32Value));
    case VTYPE_HRESULT:
      return fromIntegerW(static_cast<long>(v.int32Value));
    case VTYPE_PWSTR:
      return Utils::shortToWstr(v.pwstrVal, static_cast<int>(v.wstrLen));
    default:
      return {};
  }
}

// Connection parameters as a log line may show them: passwords blanked.
std::wstring withoutPasswords(const std::wstring& xml) {
  // Works on its own parsed copy: the caller's text keeps its passwords and is what
  // applyConnectionParameters() gets.
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  std::string text = wstrToUtf8(xml);
  // A text that does not parse cannot be blanked attribute by attribute. It is logged as it stands
  // only if the word "Password" occurs nowhere in it, otherwise as an empty text. This works
  // because both names in isPassword() contain that word; a secret name without it would need
  // another test here.
  if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
    return xml.find(L"Password") == std::wstring::npos ? xml : std::wstring();
  for (auto* list = document.FirstChildElement("Parameters"); list; list = list->NextSiblingElement("Parameters"))
    for (auto* p = list->FirstChildElement("Parameter"); p; p = p->NextSiblingElement("Parameter"))
      if (isPassword(utf8ToWstr(safeAttribute(p, "Name", "")))) p->SetAttribute("Value", "");
  return Utils::documentToString(document);
}

}  // namespace

void Plix1C::putString(tVariant* target, const std::wstring& text) {
  *target = Utils::setString(m_memoryManager, text);
}

// Runs one method by its number. A branch that writes result itself sets handled; one that leaves
// handled alone reports success just by returning, and the caller then sees true, as the
// EquipmentAutoSetup test shows. Failures leave as exceptions, so a branch must not return
// normally after an error it wants reported.
void Plix1C::runBranch(long method, tVariant* result, tVariant* params, bool& handled) {
  switch (static_cast<MethodId>(method)) {
    case GetInterfaceRevision:
      *result = Utils::setInt(4007);
      resetError(0, kNoError);
      handled = true;
      return;
    case GetDescription:
      return getDescription(params);
    // The description and code are read without resetting them, and handled is set, so asking
    // twice gives the same error twice.
    case GetLastError:
      putString(&params[0], m_lastErrorDescription);
      logInfo(L"ОписаниеОшибки - [" + m_lastErrorDescription + L"]");
      *result = Utils::setInt(m_lastErrorCode);
      handled = true;
      return;
    case GetParameters: {
      std::wstring form = parametersTable();
      putString(&params[0], form);
      logInfo(L"ТаблицаПараметров  - [" + form + L"]");
      return;
    }
    // Only changes m_settings; the driver sees the value when open() or deviceTest() next applies
    // the settings to a handle.
    case SetParameter:
      return setParameter(params);
    case Open:
      return open(&params[0]);
    case Close:
    case DisconnectEquipment:
      return close(params);
    case DeviceTest:
      // A failed test has already put false into result, so it counts as handled. The last error
      // then keeps its earlier value, and the reason is found only in the description parameter.
      handled = !deviceTest(result, &params[0], &params[1]);
      return;
    case GetAdditionalActions:
      putString(&params[0], kAdditionalActions);
      return;
    // Answers false together with error code 0: no action is run, but this is not reported as a
    // failure.
    case DoAdditionalAction:
      *result = Utils::setBool(false);
      resetError(0, kNoError);
      handled = true;
      return;
    case GetNativePointer:
      return getNativePointer(params);
    case EquipmentParameters:
      return equipmentParameters(params);
    // The parameters are applied before open() creates a driver handle, so a refused XML text
    // leaves the driver untouched. The type in params[1] is only logged; the new device ID goes to
    // params[0].
    case ConnectEquipment: {
      std::wstring type = getString(&params[1]);
      std::wstring parameters = getString(&params[2]);
      logConnectionParameters(type, parameters);
      applyConnectionParameters(parameters);
      return open(&params[0]);
    }
    // The same test as DeviceTest, but the type and the XML take the first two places, so the
    // outputs move to params[2] and params[3].
    case EquipmentTest: {
      std::wstring type = getString(&params[0]);
      std::wstring parameters = getString(&params[1]);
      logConnectionParameters(type, parameters);
      applyConnectionParameters(parameters);
      handled = !deviceTest(result, &params[2], &params[3]);
      return;
    }
    case GetDataKKT:
      return getDataKKT(params);
    case OperationFN:
      return operationFN(params);
    case OpenShift:
      return openShift(params);
    case CloseShift:
      return closeShift(params);
    case PrintXReport:
      return printXReport(params);
    case GetCurrentStatus:
      return getCurrentStatus(params);
    case ReportCurrentStatusOfSettlements:
      return reportCurrentStatusOfSettlements(params);
    case OpenCashDrawer:
      return openCashDrawer(params);
    case GetLineLength:
      return getLineLength(params);
    case ProcessCheck:
      return processCheck(params, false);
    case ProcessCorrectionCheck:
      return processCheck(params, true);
    case CashInOutcome:
      return cashInOutcome(params);
    case OpenSessionRegistrationKM:
      return openSessionRegistrationKM(params);
    case CloseSessionRegistrationKM:
      return closeSessionRegistrationKM(params);
    case RequestKM:
      return requestKM(params);
    case GetProcessingKMResult:
      return getProcessingKMResult(params);
    case ConfirmKM:
      return confirmKM(params);
    case PrintCheckCopy:
      return printCheckCopy(params);
    // Succeeds without doing anything and leaves its parameters as they came, in line with
    // AutoSetup being false in getDescription().
    case EquipmentAutoSetup:
      return;
    case SetApplicationInformation:
      return setApplicationInformation(params);
    case PrintTextDocument:
      return printTextDocument(params);
    default:
      // Every method of the table has its branch; anything else gets the
      // driver's own answer for what is not supported.
      throw RegularErrorException(LIBPLIX_ERROR_NOT_SUPPORTED, L"Не поддерживается в данной версии");
  }
}

// Must work without an installed driver, since the host can ask for the description before
// anything else. A failure to reach the library is therefore turned into
// MainDriverInstalled="false" and an empty version instead of an error.
void Plix1C::getDescription(tVariant* params) {
  bool installed = false;
  try {
    installed = lib().isLoaded();
  } catch (...) {
    installed = false;
  }
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  prepareXML(document);
  auto* root = document.NewElement("DriverDescription");
  document.InsertEndChild(root);
  // The locale changes only the name and the description; the other attributes, EquipmentType
  // among them, are the same for every locale.
  root->SetAttribute("Name", m_russianLocale ? "Quen:ККТ с передачей данных в ОФД 10.x (ФФД 1.2) УСН НДС"
                                             : "Quen:Fiscal Printer Driver 10.x");
  root->SetAttribute("Description",
                     m_russianLocale
                         ? "Quen: Драйвер ККТ – программный компонент (драйвер), предназначенный для работы с ККТ Quen."
                         : "Driver for ECR devices");
  root->SetAttribute("EquipmentType", "ККТ");
  root->SetAttribute("IntegrationComponent", true);
  root->SetAttribute("MainDriverInstalled", installed);
  // The library is asked for its version only when it is loaded. If the version is a temporary
  // string, it lives until the end of this statement, which is long enough because SetAttribute
  // copies the text.
  root->SetAttribute("DriverVersion", installed ? lib().getVersionString().c_str() : "");
  root->SetAttribute("IntegrationComponentVersion", wstrToUtf8(kComponentVersion).c_str());
  root->SetAttribute("IsEmulator", false);
  root->SetAttribute("LocalizationSupported", false);
  root->SetAttribute("AutoSetup", false);
  root->SetAttribute("DownloadURL", (std::string(kDownloadHost) + "/SitePages/Центр загрузки.aspx").c_str());
  root->SetAttribute("LogIsEnabled", true);
  root->SetAttribute("LogPath", wstrToUtf8(Utils::homeDirectory()).c_str());
  std::wstring text = Utils::documentToString(document);
  putString(&params[0], text);
  logInfo(L"ОписаниеДрайвера - [" + text + L"]");
}

// Keeps one setting as UTF-8 text; a later value under the same name replaces the earlier one. The
// integer 2 for Port is stored as "2" and logged as "[Port] = [2] (VTYPE = 3)".
void Plix1C::setParameter(tVariant* params) {
  std::wstring name = getString(&params[0]);
  std::wstring text = valueText(params[1]);
  // A password is blanked only in the log and stored in full below. The variant type is logged
  // too, which tells an empty string from a type that valueText() does not convert.
  logInfo(L"[" + name + L"] = [" + (isPassword(name) ? std::wstring() : text) + L"] (VTYPE = " +
          fromIntegerW(static_cast<unsigned>(params[1].vt)) + L")");
  m_settings[wstrToUtf8(name)] = wstrToUtf8(text);
}

// The driver gets the address of a copy, because it may change the pointer it is given, while
// forgetHandle() still needs the old value to find the records.
void Plix1C::destroyHandle(void* handle) {
  void* doomed = handle;
  lib().destroy(&doomed);
  forgetHandle(handle);
}

// Drops everything kept under a handle without calling the driver, so the caller has to destroy
// the handle as well. The list of handles, the devices and the marking codes must go together, or
// a device ID would lead to a destroyed handle.
void Plix1C::forgetHandle(void* handle) {
  m_driverHandles.erase(std::remove(m_driverHandles.begin(), m_driverHandles.end(), handle), m_driverHandles.end());
  // Several IDs can share one handle, so this may remove more than one record, for example #0 and
  // #1 after two opens with equal settings.
  std::erase_if(m_devices, [handle](const auto& entry) { return entry.second.handle == handle; });
  m_markingCodes.erase(handle);
}

// Creates a handle with the current settings, then looks for a known handle of the same register,
// so that one register does not end up with two. The survivor is opened, queried and recorded
// under a new ID. On any failure after creation the handle in use is destroyed together with all
// its IDs, a shared one included, and the error goes on to the caller.
void Plix1C::open(tVariant* idParameter) {
  void* handle = nullptr;
  lib().create(&handle);
  bool found = false;
  try {
    applySettings(handle);
    for (size_t i = 0; i < m_driverHandles.size(); ++i) {
      void* existing = m_driverHandles[i];
      // 0 means another register and the search goes on; 2 means equal settings and the existing
      // handle is kept; any other answer means the same register with changed settings, where the
      // new handle takes over.
      int same = compareSettings(existing, handle);
      if (same == 0) continue;
      if (same == 2) {
        void* fresh = handle;
        lib().destroy(&fresh);
        // From here on handle is the shared one, so the failure path below also acts on it and not
        // on the new handle just destroyed.
        handle = existing;
      } else {
        void* replaced = existing;
        lib().destroy(&replaced);
        forgetHandle(existing);
        // forgetHandle() has removed the entry at i, so inserting at i keeps the order and the
        // count: [A, B, C] with B replaced by N becomes [A, C] and then [A, N, C].
        m_driverHandles.insert(m_driverHandles.begin() + static_cast<long>(i), handle);
      }
      found = true;
      break;
    }
    // A reused handle may still be connected, or it may have been closed by close(), which leaves
    // it in m_driverHandles.
    if (!lib().isOpened(handle)) lib().open(handle);
    lib().setParam(handle, LIBPLIX_PARAM_DATA_TYPE, static_cast<int>(LIBPLIX_DT_STATUS));
    lib().queryData(handle, true);
    writeDeviceSettings(handle);
    std::wstring id = m_className + L"#" + fromIntegerW(m_deviceCounter);
    bool closeOnDisconnect = closeOnDisconnectFor(handle);
    m_devices[id] = Device{handle, m_settings, closeOnDisconnect};
    // Marking codes start empty after every open, also when the handle is shared with earlier IDs.
    m_markingCodes[handle] = Marking::MarkingCodes();
    // A reused or replaced handle is already in the list; adding it again would make later
    // searches meet it twice.
    if (!found) m_driverHandles.push_back(handle);
    *idParameter = Utils::wstrToShortAllocTVariant(m_memoryManager, id);
    logInfo(L"ИДУстройства  - [" + id + L"]");
    // Advanced as the last step, so a failed open uses up no number and the next success gets the
    // same ID.
    ++m_deviceCounter;
  } catch (...) {
    // Closing may fail too, for instance on a handle that was never connected. That error is
    // swallowed so that the rethrow below reports the original one.
    try {
      lib().close(handle);
    } catch (...) {
    }
    destroyHandle(handle);
    throw;
  }
}

// Without closeOnDisconnect this only checks that the ID exists: the connection and the ID both
// stay usable. Otherwise the register is closed first and the ID dropped after it, so an error
// from the driver leaves the ID in place.
void Plix1C::close(tVariant* params) {
  std::wstring id = getString(&params[0]);
  logInfo(L"ИДУстройства - [" + id + L"]");
  Device record = device(id);
  if (!record.closeOnDisconnect) return;
  lib().close(record.handle);
  m_devices.erase(id);
}

// Tests the current settings on a handle of its own, which never enters m_driverHandles or
// m_devices. An error reported by the driver becomes a description and the return value false; any
// other exception is passed on after the handle is released.
bool Plix1C::deviceTest(tVariant* result, tVariant* description, tVariant* secondOutput) {
  void* handle = nullptr;
  lib().create(&handle);
  // Captures handle by reference, so it destroys the current one. Each way out must call it
  // exactly once, and only after the last read from the handle.
  auto release = [this, &handle] {
    try {
      lib().close(handle);
    } catch (...) {
    }
    lib().destroy(&handle);
  };
  std::wstring text;
  try {
    applySettings(handle);
    lib().open(handle);
    lib().setParam(handle, LIBPLIX_PARAM_DATA_TYPE, static_cast<int>(LIBPLIX_DT_STATUS));
    lib().queryData(handle, true);
    // Gives a text such as "Модель 1, №0001, версия: 5.0, ФИСК."; the values come from the status
    // query just made.
    text = lib().getParamStr(handle, LIBPLIX_PARAM_MODEL_NAME) + L", №" +
           lib().getParamStr(handle, LIBPLIX_PARAM_SERIAL_NUMBER) + L", версия: " +
           lib().getParamStr(handle, LIBPLIX_PARAM_UNIT_VERSION) + L", " +
           (lib().getParamBool(handle, LIBPLIX_PARAM_FISCAL) ? L"ФИСК." : L"НЕФИСК.");
  } catch (const RegularErrorException& e) {
    release();
    // For example "[2] Нет связи". The second output is not written on this path and keeps what
    // the caller passed in.
    std::wstring failure = L"[" + fromIntegerW(e.code()) + L"] " + e.description();
    putString(description, failure);
    logInfo(L"Описание - [" + failure + L"]");
    *result = Utils::setBool(false);
    return false;
  } catch (...) {
    release();
    throw;
  }
  putString(description, text);
  logInfo(L"Описание - [" + text + L"]");
  putString(secondOutput, L"");
  release();
  return true;
}

void Plix1C::getNativePointer(tVariant* params) {
  std::wstring id = getString(&params[0]);
  Device record = device(id);
  logInfo(L"ИДУстройства - [" + id + L"]");
  // The component still owns the handle. The pointer goes stale when open() replaces or destroys
  // it, so callers should ask again after opening a device.
  params[1] = Utils::setPtr(record.handle);
  logInfo(L"ВнутреннийИнтерфейс - [" +
          fromIntegerW(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Utils::getPtr(&params[1])))) + L"]");
}

void Plix1C::equipmentParameters(tVariant* params) {
  putString(&params[0], L"KKT");
  logInfo(L"ТипОборудования  - [KKT]");
  std::wstring form = parametersTable();
  putString(&params[1], form);
  logInfo(L"ТаблицаПараметров  - [" + form + L"]");
}

// Called before the parameters are applied, so the log shows them even when they are then refused.
void Plix1C::logConnectionParameters(const std::wstring& type, const std::wstring& parameters) {
  logInfo(L"ТипОборудования: " + type);
  logInfo(L"ПараметрыПодключения: " + withoutPasswords(parameters));
}

// Checks the text and logs the name and version; nothing is stored. The element must stand at the
// top level, and an attribute that is absent is logged as an empty text.
void Plix1C::setApplicationInformation(tVariant* params) {
  std::wstring text = getString(&params[0]);
  logInfo(L"ПараметрыПриложения: " + text);
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  parseHostXml(document, text);
  auto* settings = document.FirstChildElement("ApplicationSettings");
  if (!settings) throw RegularErrorException(501, L"Не найден тег \"ApplicationSettings\"");
  logInfo(L"НазваниеПриложения - [" + utf8ToWstr(safeAttribute(settings, "ApplicationName", "")) + L"]");
  logInfo(L"ВерсияПриложения - [" + utf8ToWstr(safeAttribute(settings, "ApplicationVersion", "")) + L"]");
}

}  // namespace Quen::Component1C::FiscalPrinter
