// Categories of the back end: named loggers with a priority, appenders, a
// parent and additivity (whether events also go to the parent's appenders),
// and the label printed by %L. Every category is made below the root (whose
// name is empty) and lives until the process ends, except the copies of a log
// id, which go with the id's last handle.
#pragma once

#include <string>
#include <vector>

#include "driver/logging/backend/appender.h"

namespace Plix10::LogBackend {

class Category {
 public:
  static Category& getRoot();
  // The category of that name, made below the root when missing.
  static Category& getInstance(const std::string& name);
  static Category* exists(const std::string& name);
  // In name order: the root first.
  static std::vector<Category*> getCurrentCategories();
  // Removes the appenders of every category.
  static void shutdown();
  // Deletes the copies made for a log id ("<name>#<logId>", the name without
  // "#"). Only the logger's own lock keeps other users of them away.
  static void removeCopies(const std::string& logId);

  const std::string& getName() const { return name_; }
  int getPriority() const { return priority_; }
  // Throws std::invalid_argument for NOTSET on the root.
  void setPriority(int priority);
  // The own priority, or the nearest parent's that is set.
  int getChainedPriority() const;
  bool isPriorityEnabled(int priority) const { return getChainedPriority() >= priority; }

  Category* getParent() const { return parent_; }
  void setParent(Category* parent);

  // No category's chained priority is above this: a line of a lower level
  // (a higher number) is off everywhere, which callers can tell without a
  // lock. It only grows, so it may stay above what is configured now.
  static int loosestPriority();
  bool getAdditivity() const { return additive_; }
  void setAdditivity(bool additive) { additive_ = additive; }

  // Categories refer to appenders; the appender registry owns them.
  void addAppender(Appender* appender);
  void removeAllAppenders() { appenders_.clear(); }
  const std::vector<Appender*>& getAllAppenders() const { return appenders_; }

  virtual void setLabel(const std::string& label) { label_ = label; }
  const std::string& getLabel() const { return label_; }

  // Writes when the priority is enabled: through own appenders, then the
  // parents' as far as additivity allows.
  void log(int priority, std::string message);
  void callAppenders(const LoggingEvent& event);

  virtual ~Category() = default;

 private:
  Category(const std::string& name, Category* parent, int priority);
  // Takes this category's own priority into the loosest bound when its chain
  // may end with it.
  void notePriority() const;

  std::string name_;
  Category* parent_;
  int priority_;
  bool additive_ = true;
  std::vector<Appender*> appenders_;
  std::string label_;
};

}  // namespace Plix10::LogBackend
