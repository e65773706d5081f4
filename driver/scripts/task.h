// One task of a JSON request, made and deleted per element of the request:
// parse checks it, execute carries it out on the handle, result gives its
// JSON result text, also after a failed execute.
#pragma once

#include <string>

#include <json/value.h>

namespace Plix10::FiscalPrinter::Tasks {

class Task {
 public:
  Task() = default;
  virtual ~Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  virtual void execute(void* handle) = 0;
  // `validate`: the task is only checked, never carried out.
  virtual void parse(const Json::Value& task, bool validate) = 0;
  // The same, for a caller that no longer needs the task's JSON: it is
  // emptied, at the latest when parse returns. A task of many items is
  // megabytes of JSON, which a task that has taken what it needs lets go
  // before it does its work.
  virtual void parseReleasing(Json::Value& task, bool validate) {
    parse(task, validate);
    task = Json::Value();
  }
  virtual std::wstring result() const = 0;

  bool isShiftWasOpened() const { return shiftWasOpened_; }
  void setShiftWasOpened(bool opened) { shiftWasOpened_ = opened; }
  bool isUserScript() const { return userScript_; }
  void setUserScript(bool user) { userScript_ = user; }

  // Throws the handle's last error as a driver exception; returns when there
  // is none.
  static void raiseError(void* handle);

 private:
  bool shiftWasOpened_ = false;
  bool userScript_ = false;
};

}  // namespace Plix10::FiscalPrinter::Tasks
