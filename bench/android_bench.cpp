// The Java-backed pieces on a desktop JVM: what a call costs once it goes
// through JNI. The link layer polls every 50 ms, so a port's JNI cost should
// stay far below a millisecond.
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/frame/android_journal.h"
#include "driver/platform/host_platform.h"
#include "driver/platform/java_bridge.h"
#include "driver/platform/os_files.h"
#include "driver/ports/android_bluetooth_port.h"
#include "tests/jvm/harness/jvm_harness.h"

namespace {

namespace Jvm = Plix10::Testing::Jvm;

// The machine handed over as the library's load hook does, and an
// application context stored as libplix_init_library does.
void useJavaPlatform() {
  Plix10::Utils::Java::setJavaVM(Jvm::machine());
  if (Plix10::Utils::Android::androidContext()) return;
  Jvm::LocalFrame frame;
  Plix10::Utils::Android::setAndroidContext(Jvm::newObject("android/content/Context"));
}

// After the first answer a folder is a copy, without a Java call.
void BM_CachedFolderQuery(benchmark::State& state) {
  useJavaPlatform();
  Jvm::Script::reset();
  Jvm::Script::answer("PathHelpers.homeDirectory", "/data/user/0/ru.quen.kassa/files/vkd10");
  Plix10::Utils::setHostPlatform(nullptr);  // fresh caches
  if (Plix10::Utils::OSUtils::homeDirectory().empty()) state.SkipWithError("no answer from PathHelpers");
  for (auto _ : state) benchmark::DoNotOptimize(Plix10::Utils::OSUtils::homeDirectory());
}
BENCHMARK(BM_CachedFolderQuery);

// The doubles record every call; the record is emptied now and then, outside
// the measured time, so that it does not grow through the run.
void forgetCallsNowAndThen(benchmark::State& state, int64_t& calls) {
  if (++calls % 1024 != 0) return;
  state.PauseTiming();
  Jvm::Script::reset();
  state.ResumeTiming();
}

// 64 bytes written to the Bluetooth port and read back through the double's
// loopback: two JNI calls with a byte array each, plus the connection check
// that precedes every read.
void BM_BluetoothWriteAndRead64(benchmark::State& state) {
  useJavaPlatform();
  Jvm::Script::reset();
  Plix10::Ports::AndroidBluetoothPort port;
  port.setMAC(L"00:11:22:AA:BB:CC");
  port.open();
  unsigned char block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<unsigned char>(i);
  unsigned char back[64];
  int64_t calls = 0;
  for (auto _ : state) {
    if (port.write(block, 64) != 64 || port.read(back, 64) != 64) {
      state.SkipWithError("the loopback lost bytes");
      break;
    }
    forgetCallsNowAndThen(state, calls);
  }
}
BENCHMARK(BM_BluetoothWriteAndRead64)->Unit(benchmark::kMicrosecond);

// A 4 KiB document into the application's journal: the byte array, the
// date, the serial number and the call.
void BM_JournalWriteDocument4KiB(benchmark::State& state) {
  useJavaPlatform();
  Jvm::Script::reset();
  Plix10::FiscalPrinter::Settings settings;
  settings.UseDocumentsJournal = true;
  settings.DocumentsJournalPath = L"/data/journal.db";
  Plix10::FiscalPrinter::Journal::AndroidJournal journal(settings);
  const Plix10::Utils::CmdBuf document(std::vector<uint8_t>(4096, 0x5A));
  int32_t number = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    journal.writeDocument(L"9999078900001234", 1, ++number % 64, document, 1704067200);
    forgetCallsNowAndThen(state, calls);
  }
}
BENCHMARK(BM_JournalWriteDocument4KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
