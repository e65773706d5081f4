// The Java-backed pieces on a desktop JVM: what a call costs once it goes
// through JNI. The link layer polls every 50 ms, so a port's JNI cost should
// stay far below a millisecond.
#include <benchmark/benchmark.h>

#include "driver/platform/host_platform.h"
#include "driver/platform/java_bridge.h"
#include "driver/platform/os_files.h"
#include "tests/jvm/harness/jvm_harness.h"

namespace {

namespace Jvm = Plix10::Testing::Jvm;

// The machine handed over as the library's load hook does, and an
// application context stored as libplix_init_library does.
void useJavaPlatform() {
  *Plix10::Utils::Java::pJavaVM = Jvm::machine();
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

}  // namespace
