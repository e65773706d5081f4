// Writes the protocol-5 model tables and settings forms as C++ source: one
// constant array of descriptors and one form text per model code, taken
// from the catalogue. Run by the build; refuses (exit status 1) a catalogue
// that breaks the rules the driver relies on, so a slip in the data stops
// the build rather than reaching a register.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/p5catalogue/settings_catalogue.h"

namespace {

using namespace P5Catalogue;

constexpr int kMaxListEntries = 31;  // the descriptor's 32nd entry ends the list
constexpr const char* kOnChangeWarningText =
    "При изменении настройки может быть нарушена работа регистров ККТ. Продолжить?";

// Every call comes before the output file is opened for writing, so a refused catalogue leaves the
// previous output as it was.
[[noreturn]] void fail(const std::string& why) {
  std::cerr << "model tables: " << why << "\n";
  std::exit(1);
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Members kept by name, so that they come out in ascending key order.
using JsonObject = std::map<std::string, std::string>;
// Only the keys are quoted here. The values must be JSON text already, so a plain string has to go
// through jsonString() first.
std::string write(const JsonObject& object) {
  std::string out = "{";
  for (const auto& [key, value] : object) {
    // The opening brace alone has size 1, so the first member gets no comma.
    if (out.size() > 1) out += ",";
    out += jsonString(key) + ":" + value;
  }
  return out + "}";
}
std::string writeArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const auto& item : items) out += (out.size() > 1 ? "," : "") + item;
  return out + "]";
}

// A C++ string literal of UTF-8 text; the compiler reads the source as UTF-8.
std::string cppString(const std::string& text) {
  // Only quotes and backslashes are escaped, so the text must hold no raw line break. JSON text
  // meets this, since jsonString() has already replaced its control characters. A quote in a name
  // becomes \" in the JSON and \\\" in the C++ source.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The part of the address before its first colon. Without a colon find() gives npos and the whole
// address is the family, so "file" stays "file".
std::string family(const CatalogueSetting& setting) { return setting.address.substr(0, setting.address.find(':')); }

std::string formParameter(const CatalogueSetting& setting, int model) {
  const std::string ui = uiTypeOf(setting);
  JsonObject object;
  object["number"] = std::to_string(setting.number);
  object["name"] = jsonString(setting.name);
  object["type"] = jsonString(ui);
  const bool isCliche = family(setting) == "cliche";
  object["is_cliche"] = isCliche ? "true" : "false";
  if (setting.address == "file") object["is_local"] = "true";
  // The bounds depend on the model: for a setting with values they are the smallest and largest
  // key this model offers.
  const Range range = rangeFor(setting, model);
  if (ui == "int" || ui == "color" || (setting.formExtras & kMinMaxInForm)) {
    object["min"] = std::to_string(range.min);
    object["max"] = std::to_string(range.max);
  }
  if (ui == "string") {
    // For a string the catalogue's maximum is its length. It is taken from the setting directly,
    // because rangeFor() would return keys if the setting had values.
    object["max_length"] = std::to_string(setting.maxValue);
    if (setting.formExtras & kIpv4Validator) object["validator"] = jsonString("IPv4");
    if (setting.formExtras & kTimeMask) object["mask"] = jsonString("99:99;_");
    if (isCliche) {
      for (const char* ability : {"can_alignment", "can_double_width", "can_font", "can_line_feed", "can_picture"})
        object[ability] = "true";
    }
  }
  if (ui == "bool" || ui == "list") {
    std::vector<std::string> values;
    for (const auto& value : valuesFor(setting, model)) {
      values.push_back(write({{"description", jsonString(value.text)}, {"key", std::to_string(value.key)}}));
    }
    object["values"] = writeArray(values);
  }
  if (setting.formExtras & kOnChangeWarning) object["on_change_warning"] = jsonString(kOnChangeWarningText);
  return write(object);
}

// The pointers lead into the catalogue itself, so the container behind settings() must stay alive
// and unchanged while a table is in use.
std::vector<const CatalogueSetting*> tableOf(int model) {
  std::vector<const CatalogueSetting*> table;
  for (const auto& setting : settings()) {
    if (setting.inModel(model)) table.push_back(&setting);
  }
  // Sorting brings equal numbers together, so comparing neighbours finds every double: 5, 7, 7
  // fails at the third entry. The same number may still stand in the catalogue several times, as
  // long as no model gets two of them.
  std::stable_sort(table.begin(), table.end(), [](const auto* a, const auto* b) { return a->number < b->number; });
  for (size_t i = 1; i < table.size(); ++i) {
    if (table[i - 1]->number == table[i]->number)
      fail("model " + std::to_string(model) + " holds setting " + std::to_string(table[i]->number) + " twice");
  }
  return table;
}

// Places each visible setting of the model exactly once: a second placing fails in the loop over
// the sections, a missing one in the loop after it.
std::string formOf(int model, const std::vector<const CatalogueSetting*>& table) {
  std::map<int32_t, const CatalogueSetting*> visible;
  for (const auto* setting : table) {
    if (!setting->hidden) visible[setting->number] = setting;
  }
  std::set<int32_t> placed;
  std::vector<std::string> sections;
  for (const auto& section : formSections()) {
    std::vector<std::string> parameters;
    for (int32_t number : section.numbers) {
      const auto found = visible.find(number);
      // The sections are shared by all models, so a number this model lacks or hides is passed
      // over and not treated as an error.
      if (found == visible.end()) continue;
      if (!placed.insert(number).second) fail("setting " + std::to_string(number) + " is in two sections");
      parameters.push_back(formParameter(*found->second, model));
    }
    // A section with no setting for this model is still written, with an empty parameter list.
    sections.push_back(write({{"parameters", writeArray(parameters)}, {"section", jsonString(section.title)}}));
  }
  for (const auto& [number, setting] : visible) {
    if (!placed.count(number))
      fail("visible setting " + std::to_string(number) + " of model " + std::to_string(model) + " has no section");
  }
  return writeArray(sections);
}

// The fields are written by position, so their order must match the members of KKTParameter in
// model_tables.h.
void writeRecord(std::ostream& out, const CatalogueSetting& setting, int model) {
  const auto values = valuesFor(setting, model);
  // 31 values and the closing entry fill the 32 places of the descriptor; a 32nd value would leave
  // no room for the end.
  if (values.size() > kMaxListEntries) fail("setting " + std::to_string(setting.number) + " has too many values");
  const Range range = rangeFor(setting, model);
  out << "    {" << setting.number << ", L" << cppString(setting.name) << ", " << cppString(setting.address) << ", "
      << setting.type << ", " << setting.firstBit << ", " << setting.lastBit << ", " << cppString(uiTypeOf(setting))
      << ", " << range.min << ", " << range.max << ", " << (setting.hidden ? "true" : "false") << ", {";
  for (const auto& value : values) {
    out << "{" << value.key << ", " << value.deviceValue << ", L" << cppString(value.text) << "}, ";
  }
  // Key -1 ends the list for its reader. A setting without values gets empty braces and no end
  // entry.
  if (!values.empty()) out << "{-1, 0, nullptr}";
  out << "}, " << (setting.secret ? "true" : "false") << "},\n";
}

void checkCatalogue() {
  std::set<int32_t> numbers;
  for (const auto& setting : settings()) {
    numbers.insert(setting.number);
    // uiTypeOf() follows such a mark without looking at the values, so the form would offer a
    // choice with nothing to choose from.
    if (setting.mark != Mark::Derived && setting.values.empty())
      fail("setting " + std::to_string(setting.number) + " is marked bool or list without a list");
  }
  // The set counts distinct numbers, so several entries for one number count once. Adding or
  // removing a number in the catalogue means changing 158 here too.
  if (numbers.size() != 158) fail("the catalogue names " + std::to_string(numbers.size()) + " settings, not 158");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: model_tables_generator OUTPUT.cpp");
  checkCatalogue();
  // The whole source is built in memory first, so that it can be compared with the existing file
  // and a failure halfway writes nothing.
  std::ostringstream out;
  out << "// Generated from the settings catalogue by the build; edit the catalogue, not this file.\n"
      << "#include \"driver/protocol5/settings/model_tables.h\"\n\n"
      << "namespace Plix10::FiscalPrinter::Quen {\n\n";
  for (int model : modelCodes()) {
    const auto table = tableOf(model);
    out << "const KKTParameter kModelParameters" << model << "[] = {\n";
    for (const auto* setting : table) writeRecord(out, *setting, model);
    // The record with number -1 closes the table, so a reader needs no separate length.
    out << "    {-1},\n};\n";
    // Initialising the array from a string literal keeps the closing null, so the form can be read
    // as an ordinary C string.
    out << "const unsigned char kModelSettingsForm" << model << "[] = " << cppString(formOf(model, table)) << ";\n\n";
  }
  out << "}  // namespace Plix10::FiscalPrinter::Quen\n";
  // Written only when it changed, so that a rerun does not rebuild the driver.
  const std::string text = out.str();
  std::ifstream existing(argv[1], std::ios::binary);
  std::stringstream old;
  old << existing.rdbuf();
  // If the file does not exist yet, the stream has failed and the text is written whatever the
  // comparison would say.
  if (existing && old.str() == text) return 0;
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << text;
  return file ? 0 : 1;
}
