/*
 * Records call stacks as raw addresses and turns them into text: a Fault does the first when built
 * and the second when asked, currentStack does both at once.
 */
#include <execinfo.h>

#include <cstdlib>

#include "services/platform/error.h"

namespace Plix10::Services {
namespace {

constexpr int kMaxFrames = 64;

std::string symbolize(void* const* frames, int count) {
  std::string text;
  char** symbols = backtrace_symbols(frames, count);
  for (int i = 0; i < count; ++i) {
    text += symbols ? symbols[i] : "?";
    text += '\n';
  }
  // backtrace_symbols returns one allocated block, so the strings inside must not be freed singly;
  // free accepts null.
  std::free(symbols);
  return text;
}

}  // namespace

Fault::Fault(std::string text) : text_(std::move(text)), frames_(kMaxFrames) {
  frames_.resize(static_cast<size_t>(backtrace(frames_.data(), kMaxFrames)));
}

std::string Fault::stack() const { return symbolize(frames_.data(), static_cast<int>(frames_.size())); }

std::string currentStack() {
  void* frames[kMaxFrames];
  return symbolize(frames, backtrace(frames, kMaxFrames));
}

}  // namespace Plix10::Services
