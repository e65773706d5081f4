// The register's journal image of a 200-item sale receipt converted into
// fiscal TLV records (microseconds per document, the most bytes allocated
// at once during one conversion), and a 30 KiB fiscal-storage document
// decoded into its TLV records.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/protocol5/queries/electronic_journal.h"
#include "driver/utils/tlv.h"
#include "tools/p5sim/journal_builder.h"

namespace {

// Live and peak heap bytes of this program, counted by the replaced
// allocation functions below; each block carries its size in front.
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};
// As wide as the strictest ordinary alignment, not just sizeof(size_t), so the pointer handed out
// stays aligned as malloc's was.
constexpr size_t kHeader = alignof(std::max_align_t);

void* allocate(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  // The atomic += returns the new total, so each thread compares a value that includes its own
  // block.
  const size_t live = liveBytes += size;
  size_t peak = peakBytes.load();
  // A failed exchange reloads peak. With live = 500 and peak = 400, another thread storing 600
  // ends the loop and the higher mark stays.
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + kHeader;
}

// Takes only pointers from allocate(): it steps back kHeader bytes to find the size and the
// address that malloc returned.
void release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  liveBytes -= *static_cast<size_t*>(block);
  std::free(block);
}

// Each item adds a marking code and an item record, so 200 items give 400 records before the
// closing one. i % 10 keeps the marking codes equally long.
P5Sim::Bytes saleReceiptImage(int items) {
  P5Sim::JournalBuilder image(1);
  for (int i = 0; i < items; ++i) {
    image.add(P5Sim::journalMarkingCode(1, 0, 15, "0460000000000" + std::to_string(i % 10) + "ABCDEFG"));
    image.add(P5Sim::journalItem("Товар номер " + std::to_string(i), 1234500 + i, 1000000, 1234500 + i));
  }
  image.add(P5Sim::journalReceiptClosing(7, 42, 200 * 1234500, 0x12345678).dateTime(13, 12, 30, 0, 26, 1, 2));
  return image.image();
}

void BM_ConvertSaleReceiptImage(benchmark::State& state) {
  const Plix10::Utils::CmdBuf image(saleReceiptImage(200));
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = liveBytes.load();
    // Lowers the mark to the current level, so a peak from the setup or an earlier pass does not
    // count.
    peakBytes = before;
    Plix10::FiscalPrinter::Quen::ElectronicJournal journal(nullptr);
    // Answers true for every setting number, as the journal is built here with a null pointer.
    journal.setSettingReader([](int) { return true; });
    std::vector<Plix10::Utils::TLV> records = journal.journalToTLV(image);
    benchmark::DoNotOptimize(records.data());
    // Subtracting the starting level leaves out the image and other blocks already live; the
    // largest pass is reported.
    peak = std::max(peak, peakBytes.load() - before);
  }
  state.counters["image_bytes"] = static_cast<double>(image.size());
  state.counters["peak_alloc_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_ConvertSaleReceiptImage)->Unit(benchmark::kMicrosecond);

void BM_DecodeFnDocument(benchmark::State& state) {
  Plix10::Utils::CmdBuf document;
  // The size is tested before each append, so filling stops at the first size of 30,656 bytes or
  // more. Tags run from 1000 to 1199 and then repeat.
  for (int i = 0; document.size() < 30 * 1024 - 64; ++i) {
    document.append(
        Plix10::Utils::TLV(static_cast<uint16_t>(1000 + i % 200), Plix10::Utils::CmdBuf(std::vector<uint8_t>(40, 0x31)))
            .encode());
  }
  for (auto _ : state) {
    std::vector<Plix10::Utils::TLV> records = Plix10::Utils::TLV::decode(document);
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["document_bytes"] = static_cast<double>(document.size());
}
BENCHMARK(BM_DecodeFnDocument)->Unit(benchmark::kMicrosecond);

}  // namespace

// Replacements must stand in the global namespace, and they count the whole program's allocations.
// Keep new and delete paired: a block without the header would make release() read and free a
// wrong address.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
// The sized forms ignore the size argument, since the header already holds it.
void operator delete(void* pointer, size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { release(pointer); }
