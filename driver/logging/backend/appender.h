// Appenders write formatted events somewhere (a file, the console, the
// Android log). Every appender lives in the process-wide registry, which owns
// it; categories only refer to appenders. A handle with a log id gets clones
// of every configured appender, named "<name>#<log id>".
#pragma once

#include <map>
#include <memory>
#include <string>

#include "driver/logging/backend/layout.h"
#include "driver/logging/backend/priority.h"

namespace Plix10::LogBackend {

class Appender {
 public:
  virtual ~Appender();
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;

  const std::string& getName() const { return name_; }
  bool isCloned() const { return cloned_; }

  // Threshold check, then _append. Never throws.
  void doAppend(const LoggingEvent& event);
  virtual bool reopen() { return true; }
  virtual void close() {}
  virtual bool requiresLayout() const { return true; }
  virtual void setLayout(std::unique_ptr<Layout> layout);
  virtual std::unique_ptr<Layout> cloneLayout() const;
  void setThreshold(int priority) { threshold_ = priority; }
  int getThreshold() const { return threshold_; }

  // A new appender of the same kind named "<name>#<logId>", flagged as a
  // clone; none when the kind cannot be cloned.
  virtual std::unique_ptr<Appender> clone(const std::string& logId) const = 0;

  // Registry. `add` takes ownership and maps the name to this newest appender.
  static Appender* add(std::unique_ptr<Appender> appender);
  static Appender* getAppender(const std::string& name);
  static std::map<std::string, Appender*> getAllAppenders();
  static void closeAll();
  static void deleteAllAppenders();

  // Clones every registered appender that is not a clone itself and has no
  // clone for this log id yet; file appenders' clones write to their own file.
  static void cloneAppenders(const std::string& logId);
  // Closes and deletes the clones made for this log id; their files stay.
  // No category may still refer to them.
  static void deleteClones(const std::string& logId);

 protected:
  Appender(const std::string& name, bool cloned);
  virtual void _append(const LoggingEvent& event) = 0;
  std::string formatEvent(const LoggingEvent& event);

 private:
  std::string name_;
  bool cloned_;
  int threshold_ = Priority::NOTSET;
  std::unique_ptr<Layout> layout_;
};

// The clone's file: '/data/logs/plix10.log' with log id '7' gives
// '/data/logs/plix10-7.log'; a name without extension ends in ".".
std::string cloneFileName(const std::string& fileName, const std::string& logId);

}  // namespace Plix10::LogBackend
