// Runs a fuzz target over saved inputs without a fuzzing engine: every file
// named, and every file of every folder named, in name order. The test run
// uses it to replay each target's corpus, so an input that once crashed a
// parser keeps failing the build if the fault comes back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "driver/utils/sanitizer_build.h"
#include "tests/support/program_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// No input of a parser's corpus needs a single block this large; an input
// that makes one is a size claim the parser believed (the fuzzing engine
// reports the same through its malloc limit).
#if defined(PLIX_ADDRESS_SANITIZER)
// AddressSanitizer keeps its own allocator: it gets the bound as an option.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }
#elif defined(PLIX_THREAD_SANITIZER)
// So does the race checker, and it must keep its own operator new too: it
// tells a block that a library built without it allocated from one of ours
// by who called the allocator. Through a replacement here every gRPC call's
// data would look allocated by our code, and each read of it on the thread
// gRPC hands the call to would be reported as a race.
extern "C" const char* __tsan_default_options() { return "max_allocation_size_mb=256"; }
#else
constexpr std::size_t kLargestBlock = std::size_t{256} << 20;

static void* allocate(std::size_t size) {
  if (size > kLargestBlock) {
    std::fprintf(stderr, "one allocation of %zu bytes: more than any input may ask for\n", size);
    std::abort();
  }
  return std::malloc(size == 0 ? 1 : size);
}

void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif

namespace {

bool replayFile(const std::filesystem::path& path) {
  plix_name_running_work(("the input " + path.string()).c_str());
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
  // The engine never hands over a null pointer, not even for an empty input.
  static const uint8_t kEmpty = 0;
  LLVMFuzzerTestOneInput(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file or folder>...\n", argv[0]);
    return 2;
  }
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path given(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(given, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(given)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        if (!replayFile(file)) return 1;
        ++replayed;
      }
    } else {
      if (!replayFile(given)) return 1;
      ++replayed;
    }
  }
  // An empty or missing corpus would pass without testing anything.
  if (replayed == 0) {
    std::fprintf(stderr, "nothing to replay\n");
    return 1;
  }
  std::fprintf(stderr, "%d inputs replayed\n", replayed);
  return 0;
}
