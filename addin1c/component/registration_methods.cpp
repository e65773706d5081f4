// The branches of the registration data methods: the register's
// registration table as 1C's parameter XML, and the fiscal-storage
// operations as the driver's registration tasks. 1C's attribute names stand
// on one side, the driver's registration JSON on the other.
#include <tinyxml2.h>

#include "addin1c/component/method_steps.h"
#include "addin1c/component/plix1c.h"
#include "addin1c/component/xml_input.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/party_conversions.h"
#include "addin1c/string_utils.h"
#include "addin1c/text_conversions.h"
#include "addin1c/value_conversions.h"
#include "addin1c/variants.h"

namespace Quen::Component1C::FiscalPrinter {

namespace {

// Selects the conversion registrationValue applies to a field. A new kind needs its own case
// there, or the field comes out as empty text.
enum class Kind { Text, Boolean, TaxationCodes, AgentCodes };

// One row of the mapping: the attribute on 1C's side, and the group and member that lead to the
// value in the driver's two-level JSON result.
struct RegistrationField {
  const char* attribute;
  const char* group;
  const char* member;
  Kind kind;
};

// 1C's order of the registration attributes, after the queried ones.
const RegistrationField kRegistrationFields[] = {
    {"KKTNumber", "device", "registrationNumber", Kind::Text},
    {"CompanyName", "organization", "name", Kind::Text},
    {"INN", "organization", "vatin", Kind::Text},
    {"SaleAddress", "organization", "address", Kind::Text},
    {"SaleLocation", "device", "paymentsAddress", Kind::Text},
    {"TaxationSystems", "organization", "taxationTypes", Kind::TaxationCodes},
    {"IsOffline", "device", "offlineMode", Kind::Boolean},
    {"IsEncrypted", "device", "encryption", Kind::Boolean},
    {"IsService", "device", "service", Kind::Boolean},
    {"IsExcisable", "device", "excise", Kind::Boolean},
    {"IsGambling", "device", "gambling", Kind::Boolean},
    {"IsLottery", "device", "lottery", Kind::Boolean},
    {"BSOSing", "device", "bso", Kind::Boolean},
    {"AgentTypes", "organization", "agents", Kind::AgentCodes},
    {"IsOnline", "device", "internet", Kind::Boolean},
    {"IsAutomaticPrinter", "device", "machineInstallation", Kind::Boolean},
    {"IsAutomatic", "device", "autoMode", Kind::Boolean},
    {"IsMarking", "device", "marking", Kind::Boolean},
    {"IsPawnshop", "device", "pawnShop", Kind::Boolean},
    {"IsAssurance", "device", "insurance", Kind::Boolean},
    {"IsVendingMachine", "device", "vending", Kind::Boolean},
    {"IsCateringServices", "device", "catering", Kind::Boolean},
    {"IsWholesaleTrade", "device", "wholesale", Kind::Boolean},
    {"AutomaticNumber", "device", "machineNumber", Kind::Text},
    {"OFDCompany", "ofd", "name", Kind::Text},
    {"OFDCompanyINN", "ofd", "vatin", Kind::Text},
    {"FNSURL", "device", "fnsUrl", Kind::Text},
    {"SenderEmail", "organization", "email", Kind::Text},
};

// The names of the list as 1C's comma-separated codes.
std::string codeList(const Json::Value& names, int (*code)(const std::string&)) {
  // A missing or non-array value leaves the vector empty, so the attribute becomes empty text. A
  // non-string element still takes its place in the list, converted as an empty name. For example,
  // ["osn","patent","barter"] gives "0,5,255", where 255 stands for the unknown name.
  std::vector<std::string> codes;
  if (names.isArray())
    for (const Json::Value& name : names)
      codes.push_back(Utils::fromInteger(code(name.isString() ? name.asString() : std::string())));
  return Utils::join(codes, ",");
}

// Turns one member of the getRegistrationInfo result into attribute text. An absent member is no
// error: it yields "" for texts and lists and "false" for flags, so each table row gives an
// attribute on any register.
std::string registrationValue(const Json::Value& result, const RegistrationField& field) {
  switch (field.kind) {
    case Kind::Text:
      return fieldString(result, field.group, field.member, "");
    case Kind::Boolean:
      return fieldBool(result, field.group, field.member, false) ? "true" : "false";
    case Kind::TaxationCodes:
      return codeList(resultField(result, field.group, field.member), taxationTypeFromJson);
    case Kind::AgentCodes:
      return codeList(resultField(result, field.group, field.member), agentFromJson);
  }
  return {};
}

// The unit type is an input of the query, so it must be set first. The version is then read from
// the same handle, before another query can replace it.
std::string unitVersion(Plix10Library& lib, void* handle, int unit) {
  lib.setParam(handle, LIBPLIX_PARAM_UNIT_TYPE, unit);
  query(lib, handle, LIBPLIX_DT_UNIT_VERSION);
  return Utils::wstrToUtf8(lib.getParamStr(handle, LIBPLIX_PARAM_UNIT_VERSION));
}

// The pieces of a comma-separated code list; a piece that is no number is 0.
std::vector<int> codes(const tinyxml2::XMLElement* element, const char* attribute) {
  std::vector<int> out;
  // Empty pieces are dropped, while pieces that are not numbers stay as 0: "2,,5" gives {2, 5} and
  // "x" gives {0}. A missing attribute gives an empty vector, which callers take as "leave the
  // member out".
  for (const std::string& piece : Utils::split(safeAttribute(element, attribute, ""), ',', false))
    out.push_back(Utils::toInteger<int>(piece, nullptr));
  return out;
}

// Keeps one element per code, in order, even when the code has no name: agent codes 6 and 9 become
// ["another", ""].
Json::Value namedList(const std::vector<int>& list, Json::Value (*name)(int)) {
  Json::Value array(Json::arrayValue);
  for (int code : list) array.append(name(code));
  return array;
}

// Code 0 shares the text of code 1 because registrationTask passes 0 for a first registration and
// for a missing reason attribute. An unlisted code goes out as its decimal text, so 7 becomes "7"
// and the driver decides about it.
Json::Value reasonText(int reason) {
  switch (reason) {
    case 0:
    case 1:
      return "fnChange";
    case 2:
      return "ofdChange";
    case 3:
      return "attributesChange";
    case 4:
      return "settingsChange";
    default:
      return Utils::fromInteger(reason);
  }
}

// An empty or missing attribute adds no member. An object filled only through this function
// therefore stays null when 1C gave nothing, and registrationTask relies on that to omit whole
// groups.
void copyText(Json::Value& object, const char* member, const tinyxml2::XMLElement* element, const char* attribute) {
  setJsonValue(object, member, safeAttribute(element, attribute, ""));
}

// 1C's flags are "true" or anything else.
bool flag(const tinyxml2::XMLElement* element, const char* attribute) {
  // The comparison is case-sensitive, so "True" counts as false, as does a missing attribute.
  return safeAttribute(element, attribute, "") == "true";
}

// Returns null when none of the attributes is given. The lists are added only when non-empty, so
// an absent list is not sent as an empty array.
Json::Value organizationObject(const tinyxml2::XMLElement* fiscal) {
  Json::Value organization;
  copyText(organization, "name", fiscal, "CompanyName");
  copyText(organization, "vatin", fiscal, "INN");
  copyText(organization, "address", fiscal, "SaleAddress");
  copyText(organization, "email", fiscal, "SenderEmail");
  std::vector<int> agents = codes(fiscal, "AgentTypes");
  if (!agents.empty()) organization["agents"] = namedList(agents, agentToJson);
  std::vector<int> taxation = codes(fiscal, "TaxationSystems");
  if (!taxation.empty()) organization["taxationTypes"] = namedList(taxation, taxationTypeToJson);
  return organization;
}

Json::Value deviceObject(const tinyxml2::XMLElement* fiscal) {
  // Pairs the driver's member with 1C's attribute. The bso and lottery flags are set separately
  // below, and all of these must agree with the names in kRegistrationFields for a table that was
  // read to be handed back.
  static const std::pair<const char*, const char*> kFlags[] = {
      {"encryption", "IsEncrypted"},
      {"offlineMode", "IsOffline"},
      {"machineInstallation", "IsAutomaticPrinter"},
      {"autoMode", "IsAutomatic"},
      {"internet", "IsOnline"},
      {"service", "IsService"},
      {"excise", "IsExcisable"},
      {"gambling", "IsGambling"},
      {"marking", "IsMarking"},
      {"pawnShop", "IsPawnshop"},
      {"insurance", "IsAssurance"},
      {"vending", "IsVendingMachine"},
      {"catering", "IsCateringServices"},
      {"wholesale", "IsWholesaleTrade"},
  };
  Json::Value device;
  copyText(device, "paymentsAddress", fiscal, "SaleLocation");
  copyText(device, "fnsUrl", fiscal, "FNSURL");
  copyText(device, "registrationNumber", fiscal, "KKTNumber");
  copyText(device, "machineNumber", fiscal, "AutomaticNumber");
  // Unlike the texts, flags are written even when false or absent, so the device object is never
  // null and each task states all of them explicitly.
  for (const auto& [member, attribute] : kFlags) device[member] = flag(fiscal, attribute);
  // 1C's own spelling is the older one; the corrected name wins when given.
  bool bsoSign = !safeAttribute(fiscal, "BSOSign", "").empty();
  // The presence of a non-empty BSOSign picks the attribute, not its value. With BSOSign="True"
  // and BSOSing="true" the result is false, because only BSOSign is read and "True" is not "true".
  device["bso"] = flag(fiscal, bsoSign ? "BSOSign" : "BSOSing");
  device["lottery"] = flag(fiscal, "IsLottery");
  return device;
}

// The registration tasks require the format version, which 1C's
// fiscalisation table names only when the table read from the register is
// handed back ("FFDVersionKKT", in 1C's texts). Without it the register's
// version in use stands: a re-registration keeps the register's format.
// A text that is no version of 1C's goes on as it is, for the task to refuse
// in its own words.
std::string ffdVersionOfTable(const tinyxml2::XMLElement* fiscal) {
  const std::string text = safeAttribute(fiscal, "FFDVersionKKT", "");
  // Only this version is spelled differently on the two sides; "1.1" and "1.2" pass through
  // unchanged. An empty result tells operationFN to ask the register.
  if (text == "1.0.5") return "1.05";
  return text;
}

std::string ffdVersionOfRegister(Plix10Library& lib, void* handle) {
  // If the query fails, its error ends the calling method, so no registration task is sent with a
  // guessed version.
  fnQuery(lib, handle, LIBPLIX_FNDT_FFD_VERSIONS);
  switch (lib.getParamInt(handle, LIBPLIX_PARAM_DEVICE_FFD_VERSION)) {
    case LIBPLIX_FFD_1_0_5:
      return "1.05";
    case LIBPLIX_FFD_1_1:
      return "1.1";
    case LIBPLIX_FFD_1_2:
      return "1.2";
    default:
      return {};  // none the registration tasks take: they refuse the task
  }
}

// Builds the task from the XML and the version alone, without touching the driver. Operation 1 is
// a registration, 2 a re-registration and 3 closes the archive.
Json::Value registrationTask(int operation, const tinyxml2::XMLElement* fiscal, const std::string& ffdVersion) {
  Json::Value task;
  // Closing the archive takes just the type and the operator; registration attributes in the same
  // XML are ignored.
  if (operation == 3) {
    task["type"] = "closeArchive";
    setJsonValue(task, "operator", operatorToJson(fiscal));
    return task;
  }
  if (operation != 1 && operation != 2) return task;  // null: the driver refuses it
  // A first registration ignores the reason attribute: operation 1 with code 3 still reports
  // "fnChange". For operation 2 a missing attribute counts as 0.
  int reason =
      operation == 1 ? 0 : Utils::toInteger<int>(safeAttribute(fiscal, "RegistrationReasonCode", "0"), nullptr);
  task["type"] = operation == 1 ? "registration" : (reason == 1 ? "fnChange" : "changeRegistrationParameters");
  setJsonValue(task, "operator", operatorToJson(fiscal));
  task["reason"] = reasonText(reason);
  std::vector<int> labels = codes(fiscal, "RegistrationLabelCodes");
  // The labels go out as JSON numbers, not as text or names; with no labels the member is left
  // out.
  if (!labels.empty()) {
    Json::Value list(Json::arrayValue);
    for (int label : labels) list.append(label);
    task["changeInfoReasons"] = list;
  }
  Json::Value organization = organizationObject(fiscal);
  if (!organization.isNull()) task["organization"] = organization;
  task["device"] = deviceObject(fiscal);
  // Must follow the assignment of the device object, which would otherwise overwrite the version.
  if (!ffdVersion.empty()) task["device"]["ffdVersion"] = ffdVersion;
  Json::Value ofd;
  copyText(ofd, "name", fiscal, "OFDCompany");
  copyText(ofd, "vatin", fiscal, "OFDCompanyINN");
  if (!ofd.isNull()) task["ofd"] = ofd;
  return task;
}

}  // namespace

// Collects the table from several driver queries and one JSON task. The output parameter is
// written only at the end, so a failure on the way leaves the caller's value as it was.
void Plix1C::getDataKKT(tVariant* params) {
  Device record = namedDevice(&params[0]);
  void* handle = record.handle;
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  prepareXML(document);
  auto* table = document.NewElement("Parameters");
  document.InsertEndChild(table);
  // Attributes appear in the XML in the order of these calls, so moving a call changes the table
  // 1C receives. SetAttribute copies the text, which lets callers pass temporaries.
  auto setText = [table](const char* name, const std::string& value) { table->SetAttribute(name, value.c_str()); };

  // Each query leaves its results on the shared handle, so they must be read before the next one.
  // The serial number parameter shows why: here it is the register's, while after the FN_INFO
  // query below it is the fiscal storage's.
  query(lib(), handle, LIBPLIX_DT_STATUS);
  setText("KKTSerialNumber", Utils::wstrToUtf8(lib().getParamStr(handle, LIBPLIX_PARAM_SERIAL_NUMBER)));
  setText("Fiscal", lib().getParamBool(handle, LIBPLIX_PARAM_FISCAL) ? "true" : "false");
  fnQuery(lib(), handle, LIBPLIX_FNDT_LAST_REGISTRATION);
  setText("DateTime", lib().getParamDateTimeAsString(handle, LIBPLIX_PARAM_DATE_TIME));
  setText("DocumentNumber", Utils::fromInteger(lib().getParamInt(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER)));
  fnQuery(lib(), handle, LIBPLIX_FNDT_FFD_VERSIONS);
  auto version = [&](int id) {
    return ffdVersionToString(static_cast<libplix_ffd_version>(lib().getParamInt(handle, id)));
  };
  setText("FFDVersionKKT", version(LIBPLIX_PARAM_DEVICE_FFD_VERSION));
  setText("FFDVersionFN", version(LIBPLIX_PARAM_FN_FFD_VERSION));
  fnQuery(lib(), handle, LIBPLIX_FNDT_FN_INFO);
  setText("FNSerialNumber", Utils::wstrToUtf8(lib().getParamStr(handle, LIBPLIX_PARAM_SERIAL_NUMBER)));
  std::string firmware = unitVersion(lib(), handle, LIBPLIX_UT_FIRMWARE);
  std::string configuration = unitVersion(lib(), handle, LIBPLIX_UT_CONFIGURATION);
  setText("FirmwareVersion", firmware + " (" + configuration + ")");

  Json::Value task;
  task["type"] = "getRegistrationInfo";
  Json::Value result = runTaskForResult(lib(), handle, task);
  // Adds the attributes in table order after the eight set above, which makes 36 in all.
  for (const RegistrationField& field : kRegistrationFields) setText(field.attribute, registrationValue(result, field));

  std::wstring text = Utils::documentToString(document);
  putString(&params[1], text);
  logInfo(L"ТаблицаПараметровККТ - [" + text + L"]");
}

// Input is checked before the driver is asked for anything about the registration: a type that is
// no number or XML that cannot be parsed ends the method with no task sent.
void Plix1C::operationFN(tVariant* params) {
  Device record = namedDevice(&params[0]);
  int operation = Utils::getInt(&params[1]);
  logInfo(L"ТипОперации - [" + Utils::fromIntegerW(operation) + L"]");
  std::wstring text = Utils::getString(&params[2]);
  logInfo(L"ПараметрыФискализации - [" + text + L"]");
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  parseHostXml(document, text);
  // Null when the root element has another name. The attribute helpers then give their defaults,
  // so operation 2 still sends a task with all flags false.
  const tinyxml2::XMLElement* fiscal = document.FirstChildElement("ParametersFiscal");
  std::string ffdVersion;
  if (operation == 1 || operation == 2) {
    ffdVersion = ffdVersionOfTable(fiscal);
    // The table's version wins, and the register is queried only when the table has none. Closing
    // the archive needs no version and skips both.
    if (ffdVersion.empty()) ffdVersion = ffdVersionOfRegister(lib(), record.handle);
  }
  // Also runs for an unknown operation type, with a null task, so that the refusal 1C sees is the
  // driver's own.
  runTask(lib(), record.handle, registrationTask(operation, fiscal, ffdVersion));
}

}  // namespace Quen::Component1C::FiscalPrinter
