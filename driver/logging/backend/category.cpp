/*
 * Keeps the process-wide map of named categories and sends events to their appenders. log() asks
 * the parent chain for the priority in force and builds an event with the category's name and
 * label; callAppenders hands it to the own appenders and then up the parents. Beside the map runs
 * a bound on the priorities, readable without a lock. The mutex covers the map, but the setters
 * and log take no lock, so callers must serialise them.
 */
#include "driver/logging/backend/category.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace Plix10::LogBackend {

namespace {

// The mutex is recursive because getInstance calls itself for the root while it holds the lock.
struct Hierarchy {
  std::recursive_mutex mutex;
  std::map<std::string, std::unique_ptr<Category>> categories;
};

Hierarchy& hierarchy() {
  static Hierarchy* instance = new Hierarchy();  // categories live until exit
  return *instance;
}

std::atomic<int> loosestSeen{Priority::EMERG};

}  // namespace

Category::Category(const std::string& name, Category* parent, int priority)
    : name_(name), parent_(parent), priority_(priority) {
  notePriority();
}

void Category::notePriority() const {
  // A priority passed on to a parent is never a chain's answer; an own one,
  // or the last of a chain, is.
  if (priority_ >= Priority::NOTSET && parent_) return;
  int seen = loosestSeen.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so a higher value stored meanwhile by another thread ends the
  // loop and is not overwritten.
  while (priority_ > seen && !loosestSeen.compare_exchange_weak(seen, priority_, std::memory_order_release)) {
  }
}

int Category::loosestPriority() { return loosestSeen.load(std::memory_order_acquire); }

void Category::setParent(Category* parent) {
  parent_ = parent;
  notePriority();
}

Category& Category::getRoot() { return getInstance(""); }

Category& Category::getInstance(const std::string& name) {
  Hierarchy& h = hierarchy();
  std::lock_guard<std::recursive_mutex> guard(h.mutex);
  auto it = h.categories.find(name);
  if (it != h.categories.end()) return *it->second;
  // Names are not split at dots: "a.b" hangs directly below the root, not below "a".
  Category* parent = name.empty() ? nullptr : &getInstance("");
  auto* category = new Category(name, parent, name.empty() ? Priority::INFO : Priority::NOTSET);
  h.categories.emplace(name, std::unique_ptr<Category>(category));
  return *category;
}

Category* Category::exists(const std::string& name) {
  Hierarchy& h = hierarchy();
  std::lock_guard<std::recursive_mutex> guard(h.mutex);
  auto it = h.categories.find(name);
  return it == h.categories.end() ? nullptr : it->second.get();
}

std::vector<Category*> Category::getCurrentCategories() {
  getRoot();
  Hierarchy& h = hierarchy();
  std::lock_guard<std::recursive_mutex> guard(h.mutex);
  std::vector<Category*> all;
  for (auto& [name, category] : h.categories) all.push_back(category.get());
  return all;
}

void Category::shutdown() {
  for (Category* category : getCurrentCategories()) category->removeAllAppenders();
}

namespace {

// Compares all that follows the first '#': "Log#12" matches "12" but not "1".
bool isCopyFor(const std::string& name, const std::string& logId) {
  const size_t mark = name.find('#');
  return mark != std::string::npos && name.compare(mark + 1, std::string::npos, logId) == 0;
}

}  // namespace

void Category::removeCopies(const std::string& logId) {
  Hierarchy& h = hierarchy();
  std::lock_guard<std::recursive_mutex> guard(h.mutex);
  // Keeps the removed objects alive until the parent links have been compared with them; they are
  // freed before the guard unlocks.
  std::vector<std::unique_ptr<Category>> doomed;
  for (auto it = h.categories.begin(); it != h.categories.end();) {
    if (isCopyFor(it->first, logId)) {
      doomed.push_back(std::move(it->second));
      it = h.categories.erase(it);
    } else {
      ++it;
    }
  }
  // No category that stays may lead to one that goes.
  const auto root = h.categories.find("");
  for (auto& [name, category] : h.categories) {
    for (const auto& gone : doomed) {
      if (category->parent_ != gone.get()) continue;
      // Straight to the root, even if the removed copy had another parent.
      category->parent_ = name.empty() || root == h.categories.end() ? nullptr : root->second.get();
      category->notePriority();
    }
  }
}

void Category::setPriority(int priority) {
  if (name_.empty() && priority >= Priority::NOTSET) {
    throw std::invalid_argument("cannot set priority NOTSET on Root Category");
  }
  priority_ = priority;
  notePriority();
}

// A new category has NOTSET and the root starts at INFO, so the answer is INFO; without a parent,
// NOTSET itself comes back.
int Category::getChainedPriority() const {
  const Category* c = this;
  while (c->priority_ >= Priority::NOTSET && c->parent_) c = c->parent_;
  return c->priority_;
}

// An appender listed twice would write each event twice; one that a parent also holds still does
// so while additivity is on.
void Category::addAppender(Appender* appender) {
  if (appender && std::find(appenders_.begin(), appenders_.end(), appender) == appenders_.end()) {
    appenders_.push_back(appender);
  }
}

void Category::log(int priority, std::string message) {
  // Only this category's chained priority counts; the parents' priorities are not asked again on
  // the way up.
  if (!isPriorityEnabled(priority)) return;
  callAppenders(LoggingEvent(name_, std::move(message), priority, label_));
}

void Category::callAppenders(const LoggingEvent& event) {
  for (const Category* c = this; c; c = c->additive_ ? c->parent_ : nullptr) {
    for (Appender* appender : c->appenders_) appender->doAppend(event);
  }
}

}  // namespace Plix10::LogBackend
