/*
 * Builds the file-based appenders from a map of text parameters. Each factory function wraps the
 * map in a Reader, takes the required values first and passes the optional ones, or their
 * defaults, to the constructor. A missing required value or an unreadable one throws
 * ConfigureFailure naming the property, and then no appender is made. The caller receives
 * ownership; nothing is registered here.
 */
#include "driver/logging/backend/appender_factory.h"

#include <sstream>

#include "driver/logging/backend/configure_failure.h"
#include "driver/logging/backend/daily_rolling_file_appender.h"
#include "driver/logging/backend/rolling_file_appender.h"

namespace Plix10::LogBackend {

namespace {

// Looks up and converts the parameters of one factory call, using the tag to name the kind of
// appender in error texts. It refers to the caller's map without copying it, so it must not
// outlive that map.
class Reader {
 public:
  Reader(const FactoryParams& params, const char* tag) : params_(params), tag_(tag) {}

  std::string required(const std::string& key) const {
    auto it = params_.find(key);
    if (it == params_.end()) throw ConfigureFailure("Property '" + key + "' required to configure " + tag_);
    return it->second;
  }

  template <typename T>
  T requiredNumber(const std::string& key) const {
    return number<T>(key, required(key));
  }

  // "mode" is read as a decimal number, like every other number here.
  template <typename T>
  T optionalNumber(const std::string& key, T fallback) const {
    auto it = params_.find(key);
    // The fallback is only for an absent key; a value that is present but unreadable throws.
    return it == params_.end() ? fallback : number<T>(key, it->second);
  }

  bool optionalBool(const std::string& key, bool fallback) const {
    auto it = params_.find(key);
    if (it == params_.end()) return fallback;
    // Spellings are exact: True or an empty text throws instead of giving the fallback.
    if (it->second == "true" || it->second == "1") return true;
    if (it->second == "false" || it->second == "0") return false;
    throw ConfigureFailure("Property '" + key + "' of " + tag_ + " is not a boolean: '" + it->second + "'");
  }

 private:
  template <typename T>
  T number(const std::string& key, const std::string& text) const {
    std::istringstream in(text);
    T value{};
    // The whole text must be used up: 10 followed by spaces is accepted, while 10x, 1 2 and an
    // empty text throw.
    if (!(in >> value) || !(in >> std::ws).eof()) {
      throw ConfigureFailure("Property '" + key + "' of " + tag_ + " is not a number: '" + text + "'");
    }
    return value;
  }

  const FactoryParams& params_;
  std::string tag_;
};

}  // namespace

std::unique_ptr<Appender> create_file_appender(const FactoryParams& params) {
  const Reader in(params, "file appender");
  // Separate statements fix the order of the checks: with both values missing, the error is about
  // name.
  const std::string name = in.required("name");
  const std::string fileName = in.required("filename");
  return std::make_unique<FileAppender>(name, fileName, in.optionalBool("append", true),
                                        in.optionalNumber<unsigned>("mode", 664), false, "LOGZIP");
}

std::unique_ptr<Appender> create_daily_roll_file_appender(const FactoryParams& params) {
  const Reader in(params, "daily roll file appender");
  const std::string name = in.required("name");
  const std::string fileName = in.required("filename");
  const unsigned days = in.requiredNumber<unsigned>("max_days_keep");
  return std::make_unique<DailyRollingFileAppender>(name, fileName, days, in.optionalBool("append", true),
                                                    in.optionalNumber<unsigned>("mode", 664), false, "DAILZIP");
}

std::unique_ptr<Appender> create_roll_file_appender(const FactoryParams& params) {
  const Reader in(params, "roll file appender");
  const std::string name = in.required("name");
  const std::string fileName = in.required("filename");
  // Neither limit has a default, so leaving one out throws.
  const int maxFileSize = in.requiredNumber<int>("max_file_size");
  const int maxBackupIndex = in.requiredNumber<int>("max_backup_index");
  return std::make_unique<RollingFileAppender>(name, fileName, static_cast<size_t>(maxFileSize),
                                               static_cast<unsigned>(maxBackupIndex), in.optionalBool("append", true),
                                               in.optionalNumber<unsigned>("mode", 664), false, "ROLLZIP");
}

}  // namespace Plix10::LogBackend
