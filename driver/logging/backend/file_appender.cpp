#include "driver/logging/backend/file_appender.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <zlib.h>

#include "driver/utils/threading/thread_names.h"

namespace Plix10::LogBackend {

namespace {

// The compressions still running. The logger and its appenders stay until
// the process ends, so an appender's own destructor would never join its
// last compression: the process joins them all as it exits instead, and an
// exit during a roll leaves a whole archive and no cut one.
class Compressions {
 public:
  static Compressions& instance() {
    static Compressions* compressions = new Compressions();  // used until the last static destructor
    return *compressions;
  }

  template <typename Work>
  uint64_t start(Work&& work) {
    auto run = std::make_shared<Run>();
    std::lock_guard<std::mutex> guard(mutex_);
    const uint64_t id = ++lastId_;
    run->thread = std::thread(std::forward<Work>(work));
    running_.emplace(id, std::move(run));
    return id;
  }

  // Returns once the run has ended; a run already waited for returns at once.
  void wait(uint64_t id) {
    std::shared_ptr<Run> run;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto found = running_.find(id);
      if (found == running_.end()) return;
      run = std::move(found->second);
      running_.erase(found);
    }
    run->join();
  }

  void waitForAll() {
    std::map<uint64_t, std::shared_ptr<Run>> runs;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      runs.swap(running_);
    }
    for (auto& [id, run] : runs) run->join();
  }

 private:
  struct Run {
    std::mutex joining;  // a second waiter returns only once the run is joined
    std::thread thread;
    void join() {
      std::lock_guard<std::mutex> guard(joining);
      if (thread.joinable()) thread.join();
    }
  };

  std::mutex mutex_;
  uint64_t lastId_ = 0;
  std::map<uint64_t, std::shared_ptr<Run>> running_;
};

struct WaitForCompressionsAtExit {
  ~WaitForCompressionsAtExit() { Compressions::instance().waitForAll(); }
} waitForCompressionsAtExit;

}  // namespace

FILE* openLogFile(const std::string& fileName) {
  // The logs hold receipts, cashiers' names and buyers' contacts: a new file
  // is its owner's only. One that exists keeps the mode it was given.
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "a+b");
  if (!file) ::close(fd);
  return file;
}

bool compressLogFile(const std::string& source, const std::string& target) {
  FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) return false;
  // The archive holds what the log held: owner-only like the log.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  gzFile out = fd < 0 ? nullptr : gzdopen(fd, "wb");
  if (!out) {
    if (fd >= 0) ::close(fd);
    std::fclose(in);
    return false;
  }
  bool ok = true;
  char chunk[1024];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof(chunk), in)) > 0) {
    if (gzwrite(out, chunk, static_cast<unsigned>(count)) != static_cast<int>(count)) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in)) ok = false;
  if (gzclose(out) != Z_OK) ok = false;
  std::fclose(in);
  if (!ok) std::remove(target.c_str());
  return ok;
}

FileAppender::FileAppender(const std::string& name, const std::string& fileName, bool append, mode_t mode, bool cloned,
                           const std::string& zipThreadName)
    : Appender(name, cloned), fileName_(fileName), append_(append), mode_(mode), zipThreadName_(zipThreadName) {
  // Always appended to: the append setting is kept and handed to clones only.
  file_ = openLogFile(fileName_);
}

FileAppender::FileAppender(const std::string& name, FILE* stream, bool cloned)
    : Appender(name, cloned), file_(stream), append_(true), mode_(0644), compresses_(false) {}

FileAppender::~FileAppender() {
  waitForCompression();
  close();
}

void FileAppender::_append(const LoggingEvent& event) {
  if (!file_) return;
  const std::string line = formatEvent(event);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

bool FileAppender::reopen() {
  if (fileName_.empty()) return true;
  FILE* reopened = openLogFile(fileName_);
  if (!reopened) return false;
  if (file_) std::fclose(file_);
  file_ = reopened;
  return true;
}

void FileAppender::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

std::unique_ptr<Appender> FileAppender::clone(const std::string& logId) const {
  return cloneWithNewFileName(logId, fileName_);
}

std::unique_ptr<Appender> FileAppender::cloneWithNewFileName(const std::string& logId,
                                                             const std::string& fileName) const {
  return std::make_unique<FileAppender>(cloneName(logId), fileName, append_, mode_, true, "LOGZIP");
}

void FileAppender::waitForCompression() {
  if (compression_ == 0) return;
  Compressions::instance().wait(compression_);
  compression_ = 0;
}

void FileAppender::zip(const std::string& file) {
  if (!compresses_) return;
  waitForCompression();
  compression_ = Compressions::instance().start([file, threadName = zipThreadName_] {
    bool named = false;
    try {
      Utils::Threading::setCurrentThreadName(threadName);
      named = true;
    } catch (...) {
      // Another compression holds the name; this one runs unnamed.
    }
    // The rolled file goes only once its gzip copy is complete.
    if (compressLogFile(file, file + ".gz")) std::remove(file.c_str());
    if (named) Utils::Threading::unregisterCurrentThreadName();
  });
}

}  // namespace Plix10::LogBackend
