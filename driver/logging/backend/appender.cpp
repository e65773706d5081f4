/*
 * Keeps appenders in one mutex-guarded registry and passes events through their threshold to
 * _append. The registry pairs an owning list with a name map of plain pointers into it, so both
 * must be updated under the same lock. cloneAppenders derives copies for a log id from the
 * registered originals, and deleteClones finds them again by flag and name. Pointers handed out by
 * add, getAppender and getAllAppenders are valid only until the appender is deleted.
 */
#include "driver/logging/backend/appender.h"

#include <mutex>
#include <vector>

#include "driver/logging/backend/file_appender.h"

namespace Plix10::LogBackend {

namespace {

struct Registry {
  std::mutex mutex;
  // Points to the newest appender of each name; one that was replaced stays in owned until it is
  // deleted.
  std::map<std::string, Appender*> byName;
  std::vector<std::unique_ptr<Appender>> owned;
};

Registry& registry() {
  static Registry* instance = new Registry();  // outlives every static user
  return *instance;
}

}  // namespace

Appender::Appender(const std::string& name, bool cloned)
    : name_(name), cloned_(cloned), layout_(std::make_unique<BasicLayout>()) {}

Appender::~Appender() = default;

void Appender::doAppend(const LoggingEvent& event) {
  // Events with a number above the threshold are dropped; one equal to it passes.
  if (event.priority > threshold_) return;
  try {
    _append(event);
  } catch (...) {
    // A line that cannot be written is lost; the caller never sees it.
  }
}

void Appender::setLayout(std::unique_ptr<Layout> layout) {
  // A null layout is ignored, so the BasicLayout from the constructor stays and formatEvent has
  // something to call.
  if (layout) layout_ = std::move(layout);
}

std::unique_ptr<Layout> Appender::cloneLayout() const { return layout_ ? layout_->clone() : nullptr; }

std::string Appender::formatEvent(const LoggingEvent& event) { return layout_->format(event); }

Appender* Appender::add(std::unique_ptr<Appender> appender) {
  if (!appender) return nullptr;
  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.mutex);
  Appender* raw = appender.get();
  reg.byName[raw->getName()] = raw;
  reg.owned.push_back(std::move(appender));
  return raw;
}

Appender* Appender::getAppender(const std::string& name) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.mutex);
  auto it = reg.byName.find(name);
  return it == reg.byName.end() ? nullptr : it->second;
}

std::map<std::string, Appender*> Appender::getAllAppenders() {
  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.mutex);
  return reg.byName;
}

void Appender::closeAll() {
  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.mutex);
  // Walks owned rather than byName, so replaced appenders are closed too. They all stay
  // registered.
  for (auto& appender : reg.owned) appender->close();
}

void Appender::deleteAllAppenders() {
  std::vector<std::unique_ptr<Appender>> doomed;
  {
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.mutex);
    reg.byName.clear();
    doomed.swap(reg.owned);
  }
  // Destroyed outside the lock: a file appender waits for its compression.
}

void Appender::cloneAppenders(const std::string& logId) {
  // Work on a copy: the clones add themselves to the registry.
  const std::map<std::string, Appender*> sources = getAllAppenders();
  for (const auto& [name, source] : sources) {
    // Without this, a clone for log id 1 named file#1 would itself be cloned as file#1#7 for log
    // id 7.
    if (source->isCloned()) continue;
    // A second set would open the same files twice beside the first.
    if (sources.count(name + "#" + logId)) continue;
    std::unique_ptr<Appender> copy;
    if (auto* file = dynamic_cast<const FileAppender*>(source)) {
      copy = file->cloneWithNewFileName(logId, cloneFileName(file->fileName(), logId));
    } else {
      copy = source->clone(logId);
    }
    if (!copy) continue;
    copy->setLayout(source->cloneLayout());
    // add locks the registry mutex, which is not recursive, so the lock must not be held here.
    add(std::move(copy));
  }
}

void Appender::deleteClones(const std::string& logId) {
  const std::string suffix = "#" + logId;
  std::vector<std::unique_ptr<Appender>> doomed;
  {
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.mutex);
    // A clone's name is its source's name and the suffix.
    auto isClone = [&](const Appender& appender) {
      const std::string& name = appender.getName();
      if (!appender.isCloned() || name.size() <= suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
      }
      // The suffix alone is not enough: for log id 7, file#1#7 also ends in #7 but may be the
      // clone of file for log id 1#7. Its source here would be file#1, and when that is absent or
      // itself a clone, file#1#7 is kept.
      auto source = reg.byName.find(name.substr(0, name.size() - suffix.size()));
      return source != reg.byName.end() && !source->second->isCloned();
    };
    for (auto it = reg.owned.begin(); it != reg.owned.end();) {
      if (isClone(**it)) {
        doomed.push_back(std::move(*it));
        it = reg.owned.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& appender : doomed) {
      auto named = reg.byName.find(appender->getName());
      // The name may belong to a newer appender by now, whose entry must stay.
      if (named != reg.byName.end() && named->second == appender.get()) reg.byName.erase(named);
    }
  }
  // Destroyed outside the lock: a file appender waits for its compression.
}

// Splits the path at slashes, puts the log id between the stem and extension of the last part and
// joins the parts again. Empty parts vanish, so logs//a.log with log id 7 gives logs/a-7.log.
std::string cloneFileName(const std::string& fileName, const std::string& logId) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= fileName.size()) {
    size_t slash = fileName.find('/', start);
    if (slash == std::string::npos) slash = fileName.size();
    if (slash > start) components.push_back(fileName.substr(start, slash - start));
    start = slash + 1;
  }
  const bool absolute = !fileName.empty() && fileName[0] == '/';
  std::string name = components.empty() ? std::string() : components.back();
  // The last dot counts: a.tar.gz splits into a.tar and gz.
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (!components.empty())
    components.pop_back();
  else if (!absolute)
    components.push_back("..");
  if (!stem.empty()) components.push_back(stem);
  std::string base = absolute ? "/" : "";
  for (size_t i = 0; i < components.size(); ++i) base += (i ? "/" : "") + components[i];
  return base + "-" + logId + "." + extension;
}

}  // namespace Plix10::LogBackend
