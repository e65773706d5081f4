// The component as the host drives it, against the fake driver: a cheap
// call, a connect and disconnect, and the settings form.
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "addin1c/component/plix10_1c.h"
#include "addin1c/component/plix1c.h"

namespace {

using Quen::Component1C::FiscalPrinter::Plix1C;

// Owns one component from creation to destruction. Calls share one result buffer, so a call's
// output lasts until the next call.
class Component {
 public:
  Component() {
    // Set before the component is created, so the fake driver's folder is in place from its first
    // step.
    setenv("PLIX10_INSTALL_DIR", PLIX_FAKE_DRIVER_ROOT "/full", 1);
    ClGetClassObject(ClGetClassNames(), &m_component);
    ClInit(m_component, nullptr);
  }
  ~Component() { ClDestroyObject(&m_component); }
  bool call(long method, const wchar_t* params, long count) {
    return ClCallAsFunc(m_component, method, m_out.data(), params, count);
  }
  // The void pointer goes through IComponentBase first, because a direct cast to Plix1C would skip
  // the address adjustment a base class can need.
  Plix1C& object() { return *static_cast<Plix1C*>(static_cast<IComponentBase*>(m_component)); }

 private:
  void* m_component = nullptr;
  std::vector<wchar_t> m_out = std::vector<wchar_t>(PLIX10_1C_RESULT_CHARS + 1);
};

void BM_CallGetLastError(benchmark::State& state) {
  Component component;
  for (auto _ : state) benchmark::DoNotOptimize(component.call(2, L"[\"\"]", 1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallGetLastError);

void BM_CallOpenThenClose(benchmark::State& state) {
  Component component;
  // Stays outside the loop, so its cost is not timed.
  component.call(4, L"[\"DisconnectIfEOT\", \"true\"]", 2);
  long counter = 0;
  for (auto _ : state) {
    component.call(5, L"[\"\"]", 1);
    // The closing call names the connection just opened. The counter starts at 0 with a fresh
    // component and rises once per open: X#0, then X#1.
    std::wstring close = L"[\"QUEN_KKT_1C_V10_X#" + std::to_wstring(counter++) + L"\"]";
    benchmark::DoNotOptimize(component.call(6, close.c_str(), 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallOpenThenClose);

void BM_SettingsForm(benchmark::State& state) {
  Component component;
  // Calls the object directly, so the parsing and result copying of ClCallAsFunc stay out of the
  // timing.
  for (auto _ : state) benchmark::DoNotOptimize(component.object().parametersTable());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsForm);

}  // namespace
