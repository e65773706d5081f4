// A port whose writes and reads a test scripts: what was written, how many
// bytes each write reports, and the bytes the reads hand out.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "driver/ports/abstract_port.h"

namespace Plix10::FiscalPrinter::Remote::Testing {

class ScriptedPort : public Ports::AbstractPort {
 public:
  ScriptedPort() : AbstractPort(LIBPLIX_PORT_TCPIP) {}

  int subtype() const override { return 2; }
  void open() override {
    ++opens;
    opened = true;
  }
  void close() override { opened = false; }
  bool isOpened() const override { return opened; }
  int write(const unsigned char* data, int size) override {
    writes.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    if (writeResults.empty()) return size;
    const int result = writeResults.front();
    writeResults.pop_front();
    return result;
  }
  // Hands out what `input` holds, at most `size` bytes; nothing more comes.
  int read(unsigned char* buffer, int size) override {
    const int count = std::min<int>(size, static_cast<int>(input.size()));
    std::copy(input.begin(), input.begin() + count, buffer);
    input.erase(0, static_cast<size_t>(count));
    return count;
  }
  void purge(bool) override {}
  bool isWithIntegrityControl() const override { return true; }
  void applyWaitTimeouts() override {}

  bool opened = true;
  int opens = 0;
  std::vector<std::string> writes;
  std::deque<int> writeResults;  // what the next writes report; empty: all bytes
  std::string input;
};

}  // namespace Plix10::FiscalPrinter::Remote::Testing
