// Configures categories and appenders from a properties text:
//   log4cpp.rootCategory=PRIORITY, appender, ...
//   log4cpp.category.<name>=PRIORITY, appender, ...
//   log4cpp.appender.<name>=<Type>  and the appender's keys below its name.
// Values may refer to environment variables as ${NAME}.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace Plix10::LogBackend {

// Key/value pairs of a properties text; "log4cpp." is taken off the keys,
// "#" starts a comment, the first of repeated keys counts.
class Properties : public std::map<std::string, std::string> {
 public:
  void load(std::istream& in);
  int getInt(const std::string& key, int defaultValue) const;
  bool getBool(const std::string& key, bool defaultValue) const;
  std::string getString(const std::string& key, const std::string& defaultValue) const;

 private:
  void substituteVariables(std::string& value) const;
};

class PropertyConfigurator {
 public:
  // Throws ConfigureFailure; what was set up before the failure stays.
  static void configure(std::istream& in);
  // Forgets the previous configuration: categories lose their appenders and
  // go back to inheriting priority with additivity on; appenders are closed
  // and deleted.
  static void reset();
  // The categories that the last configured text names ("category.<name>").
  static std::vector<std::string> configuredCategories();
};

}  // namespace Plix10::LogBackend
