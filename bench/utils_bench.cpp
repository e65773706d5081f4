// Costs of the driver's everyday utilities: the decimal arithmetic behind
// every sum, price and quantity of a receipt.
#include <benchmark/benchmark.h>

#include "driver/utils/number.h"

namespace {

using Plix10::Utils::Number;

void BM_NumberAdd(benchmark::State& state) {
  Number a("73.15"), b("1234.5678");
  for (auto _ : state) {
    Number sum = a + b;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_NumberAdd);

void BM_NumberMultiply(benchmark::State& state) {
  Number price("73.15"), quantity("1.375");
  for (auto _ : state) {
    Number product = price * quantity;
    benchmark::DoNotOptimize(product);
  }
}
BENCHMARK(BM_NumberMultiply);

void BM_NumberDivide(benchmark::State& state) {
  Number sum("1000"), count(3);
  for (auto _ : state) {
    Number quotient = sum / count;
    benchmark::DoNotOptimize(quotient);
  }
}
BENCHMARK(BM_NumberDivide);

void BM_NumberRound2(benchmark::State& state) {
  Number amount("100.578125");
  for (auto _ : state) {
    Number rounded = amount.round(2);
    benchmark::DoNotOptimize(rounded);
  }
}
BENCHMARK(BM_NumberRound2);

}  // namespace
