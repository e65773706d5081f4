/*
 * Turns a properties text into working log categories and appenders. A temporary Configurator
 * loads the stream into a sorted map, builds the appenders with their layouts and thresholds, and
 * then attaches them to the categories by name. The appenders are handed to Appender's own
 * registry, so they outlive the Configurator until reset() detaches and deletes them. The category
 * names of the last text are kept in one process-wide list under a mutex.
 */
#include "driver/logging/backend/property_configurator.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "driver/logging/backend/category.h"
#include "driver/logging/backend/configure_failure.h"
#include "driver/logging/backend/daily_rolling_file_appender.h"
#include "driver/logging/backend/logcat_appender.h"
#include "driver/logging/backend/ostream_appender.h"
#include "driver/logging/backend/pattern_layout.h"
#include "driver/logging/backend/rolling_file_appender.h"

namespace Plix10::LogBackend {

namespace {

// '\r' counts as blank because std::getline() leaves it on lines ending in "\r\n". All-blank text
// returns early, since substr() from npos would throw.
std::string trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Empty parts are kept and there is at least one part: "INFO," gives "INFO" and "".
// configureCategory relies on this when it reads tokens[0].
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::mutex namesMutex;
// Callers hold namesMutex while they use the reference. The vector is never deleted, so it stays
// usable while static objects are destroyed at exit.
std::vector<std::string>& lastCategoryNames() {
  static auto* names = new std::vector<std::string>();
  return *names;
}

// The keys of one prefix ("appender", "category"): those from "<prefix>." up
// to, not including, "<prefix>/".
template <typename Fn>
void forEachKey(const Properties& properties, const std::string& prefix, Fn fn) {
  auto from = properties.lower_bound(prefix + '.');
  // '/' directly follows '.' in ASCII, so the range ends after the last key that starts with
  // "<prefix>.".
  auto to = properties.lower_bound(prefix + static_cast<char>('.' + 1));
  for (auto it = from; it != to; ++it) fn(it->first, it->second);
}

std::string typeName(const std::string& value) {
  size_t dot = value.find_last_of('.');
  return dot == std::string::npos ? value : value.substr(dot + 1);
}

class Configurator {
 public:
  explicit Configurator(std::istream& in) { properties_.load(in); }

  std::vector<std::string> categoryNames() const {
    std::vector<std::string> names;
    // 9 is the length of "category."; the rest may itself hold dots, so "category.a.b" names
    // "a.b".
    forEachKey(properties_, "category",
               [&](const std::string& key, const std::string&) { names.push_back(key.substr(9)); });
    return names;
  }

  // Appenders come first because configureCategory looks them up by name. If one of them fails, no
  // category has been changed yet.
  void run() {
    instantiateAllAppenders();
    configureCategory("rootCategory");
    for (const std::string& name : categoryNames()) configureCategory(name);
  }

 private:
  void instantiateAllAppenders() {
    std::string current;
    forEachKey(properties_, "appender", [&](const std::string& key, const std::string&) {
      std::vector<std::string> parts = splitAt(key, '.');
      if (parts.size() < 2) throw ConfigureFailure("missing appender name");
      const std::string& name = parts[1];
      // The map is sorted, so "appender.a" comes before "appender.a.layout". The first key builds
      // the appender and its subkeys are skipped here; a subkey met first means that the type line
      // is missing.
      if (name == current) return;
      if (parts.size() != 2) throw ConfigureFailure("partial appender definition : " + key);
      current = name;
      appenders_[name] = instantiateAppender(name);
    });
  }

  Appender* instantiateAppender(const std::string& name) {
    const std::string prefix = "appender." + name;
    auto key = properties_.find(prefix);
    if (key == properties_.end()) throw ConfigureFailure("Appender '" + name + "' not defined");
    const std::string type = typeName(key->second);
    const std::string fileName = properties_.getString(prefix + ".fileName", "foobar");
    const bool append = properties_.getBool(prefix + ".append", true);
    // Owned here until Appender::add() takes it, so a throw from the layout or threshold steps
    // destroys the unfinished appender.
    std::unique_ptr<Appender> appender;
    if (type == "ConsoleAppender") {
      std::string target = properties_.getString(prefix + ".target", "stdout");
      appender = std::make_unique<OstreamAppender>(name, target == "stderr" ? &std::cerr : &std::cout);
    } else if (type == "FileAppender") {
      appender = std::make_unique<FileAppender>(name, fileName, append, 0644, false, "LOGZIP");
    } else if (type == "RollingFileAppender") {
      appender = std::make_unique<RollingFileAppender>(
          name, fileName, static_cast<size_t>(properties_.getInt(prefix + ".maxFileSize", 10 * 1024 * 1024)),
          static_cast<unsigned>(properties_.getInt(prefix + ".maxBackupIndex", 1)), append, 0644, false, "ROLLZIP");
    } else if (type == "DailyRollingFileAppender") {
      appender = std::make_unique<DailyRollingFileAppender>(
          name, fileName, static_cast<unsigned>(properties_.getInt(prefix + ".maxDaysKeep", 0)), append, 0644, false,
          "DAILZIP");
    } else if (type == "LogCatAppender") {
      appender = std::make_unique<LogCatAppender>(name, false);
    } else {
      throw ConfigureFailure("Appender '" + name + "' has unknown type '" + type + "'");
    }
    if (appender->requiresLayout()) setLayout(*appender, name);
    const std::string threshold = properties_.getString(prefix + ".threshold", "");
    if (!threshold.empty()) {
      try {
        appender->setThreshold(Priority::getPriorityValue(threshold));
      } catch (const std::invalid_argument& e) {
        throw ConfigureFailure(std::string(e.what()) + " for threshold of appender '" + name + "'");
      }
    }
    return Appender::add(std::move(appender));
  }

  void setLayout(Appender& appender, const std::string& name) {
    auto key = properties_.find("appender." + name + ".layout");
    if (key == properties_.end()) throw ConfigureFailure("Missing layout property for appender '" + name + "'");
    const std::string type = typeName(key->second);
    if (type == "BasicLayout") {
      appender.setLayout(std::make_unique<BasicLayout>());
    } else if (type == "PatternLayout") {
      auto layout = std::make_unique<PatternLayout>();
      auto pattern = properties_.find("appender." + name + ".layout.ConversionPattern");
      // Without the key the layout keeps its default pattern. A bad pattern throws from here,
      // before the appender gets the layout.
      if (pattern != properties_.end()) layout->setConversionPattern(pattern->second);
      appender.setLayout(std::move(layout));
    } else {
      throw ConfigureFailure("Unknown layout type '" + type + "' for appender '" + name + "'");
    }
  }

  void configureCategory(const std::string& name) {
    const bool root = name == "rootCategory";
    const std::string key = root ? name : "category." + name;
    auto entry = properties_.find(key);
    if (entry == properties_.end()) throw ConfigureFailure("Unable to find category: " + key);
    Category& category = root ? Category::getRoot() : Category::getInstance(name);

    std::vector<std::string> tokens = splitAt(entry->second, ',');
    int priority = Priority::NOTSET;
    const std::string priorityName = trim(tokens[0]);
    try {
      if (!priorityName.empty()) priority = Priority::getPriorityValue(priorityName);
      // Inside the try because the root category refuses NOTSET with std::invalid_argument, which
      // is what an empty root priority leads to.
      category.setPriority(priority);
    } catch (const std::invalid_argument& e) {
      throw ConfigureFailure(std::string(e.what()) + " for category '" + name + "'");
    }
    category.setAdditivity(properties_.getBool("additivity." + name, true));
    // Detaching first makes the new list replace that of an earlier configuration instead of
    // adding to it.
    category.removeAllAppenders();
    for (size_t i = 1; i < tokens.size(); ++i) {
      const std::string appenderName = trim(tokens[i]);
      // A trailing comma in the list gives an empty name, which fails here too.
      auto found = appenders_.find(appenderName);
      if (found == appenders_.end()) {
        throw ConfigureFailure("Appender '" + appenderName + "' not found for category '" + name + "'");
      }
      category.addAppender(found->second);
    }
  }

  Properties properties_;
  // Plain pointers for the lookups of this run; Appender::add() has taken the objects.
  std::map<std::string, Appender*> appenders_;
};

}  // namespace

void Properties::load(std::istream& in) {
  clear();
  std::string line;
  while (std::getline(in, line)) {
    size_t comment = line.find('#');
    if (comment == 0) continue;
    // '#' cuts the line wherever it stands, even within a value: "a=x#y" stores "x".
    std::string command = comment == std::string::npos ? line : line.substr(0, comment);
    size_t equals = command.find('=');
    if (equals == std::string::npos) continue;
    std::string key = trim(command.substr(0, equals));
    std::string value = trim(command.substr(equals + 1));
    // Done before the insert, so a value can refer only to lines above it, by their keys without
    // the prefix.
    substituteVariables(value);
    size_t dot = key.find('.');
    const std::string head = key.substr(0, dot);
    if (head == "log4j" || head == "log4cpp") key = dot == std::string::npos ? std::string() : key.substr(dot + 1);
    insert(value_type(key, value));
  }
}

// ${NAME} is the environment variable, else an earlier property of that name,
// else nothing; "${" without "}" stays as written.
void Properties::substituteVariables(std::string& value) const {
  // The scan moves through value alone while the output grows in result, so inserted text is not
  // searched for further variables.
  std::string result;
  size_t left = 0;
  size_t right = value.find("${");
  if (right == std::string::npos) return;
  while (true) {
    // When no "${" is left, right is npos and substr() clips the count to the rest of the value.
    result += value.substr(left, right - left);
    if (right == std::string::npos) break;
    left = right + 2;
    right = value.find('}', left);
    if (right == std::string::npos) {
      result += value.substr(left - 2);
      break;
    }
    const std::string name = value.substr(left, right - left);
    // "${${}" is the way to write a literal "${": the name read up to '}' is then "${" itself.
    if (name == "${") {
      result += "${";
    } else if (const char* env = std::getenv(name.c_str())) {
      // A variable that is set but empty also lands here and hides a property of the same name.
      result += env;
    } else if (auto it = find(name); it != end()) {
      result += it->second;
    }
    left = right + 1;
    right = value.find("${", left);
  }
  value = result;
}

int Properties::getInt(const std::string& key, int defaultValue) const {
  auto it = find(key);
  // The default serves only a missing key; std::atoi() makes 0 of text that has no leading number.
  return it == end() ? defaultValue : std::atoi(it->second.c_str());
}

bool Properties::getBool(const std::string& key, bool defaultValue) const {
  auto it = find(key);
  return it == end() ? defaultValue : it->second == "true";
}

std::string Properties::getString(const std::string& key, const std::string& defaultValue) const {
  auto it = find(key);
  return it == end() ? defaultValue : it->second;
}

void PropertyConfigurator::configure(std::istream& in) {
  Configurator configurator(in);
  {
    // The names are stored before run(), so they stay listed even when it throws. The lock does
    // not cover the building of the appenders.
    std::lock_guard<std::mutex> guard(namesMutex);
    lastCategoryNames() = configurator.categoryNames();
  }
  configurator.run();
}

void PropertyConfigurator::reset() {
  // Categories let go of their appenders before these are deleted, so none is left pointing to a
  // deleted one.
  for (Category* category : Category::getCurrentCategories()) {
    category->removeAllAppenders();
    category->setAdditivity(true);
    // The root has no parent to inherit from and refuses NOTSET, so its last priority stays.
    if (category->getParent()) category->setPriority(Priority::NOTSET);
  }
  Appender::closeAll();
  Appender::deleteAllAppenders();
  std::lock_guard<std::mutex> guard(namesMutex);
  lastCategoryNames().clear();
}

std::vector<std::string> PropertyConfigurator::configuredCategories() {
  std::lock_guard<std::mutex> guard(namesMutex);
  return lastCategoryNames();
}

}  // namespace Plix10::LogBackend
