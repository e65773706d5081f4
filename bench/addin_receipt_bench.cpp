// A 10-position receipt package through the component's ProcessCheck against
// the fake driver: the add-in's own work on a receipt (XML in, conversion,
// task text, result read, XML out), the register's left out.
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "addin1c/component/plix10_1c.h"
#include "driver/capi/libplix10.h"
#include "fake_driver_library.h"

namespace {

const std::string kFakeFolder = PLIX_FAKE_DRIVER_ROOT "/full";

std::wstring receiptCall() {
  std::wstring positions;
  for (int i = 1; i <= 10; ++i) {
    std::wstring n = std::to_wstring(i);
    positions += L"<FiscalString Name='Товар " + n + L"' Quantity='1.5' PriceWithDiscount='10" + n +
                 L".50' AmountWithDiscount='15" + n + L".75' DiscountAmount='0' VATRate='20' VATAmount='2" + n +
                 L".63' Department='1' PaymentMethod='4' CalculationSubject='1'/>";
  }
  return L"[\"QUEN_KKT_1C_V10_X#0\", false, \"<CheckPackage><Parameters CashierName='Иванова' "
         L"CashierINN='500100732259' OperationType='1' TaxationSystem='0' SenderEmail='shop@example.com'/>"
         L"<Positions>" +
         positions + L"</Positions><Payments Cash='1000' ElectronicPayment='50.25'/></CheckPackage>\", \"\"]";
}

class Register {
 public:
  Register() {
    setenv("PLIX10_INSTALL_DIR", kFakeFolder.c_str(), 1);
    ClGetClassObject(ClGetClassNames(), &m_component);
    ClInit(m_component, nullptr);
    call(5, L"[\"\"]", 1);
  }
  ~Register() { ClDestroyObject(&m_component); }
  bool call(long method, const wchar_t* params, long count) {
    return ClCallAsFunc(m_component, method, m_out.data(), params, count);
  }
  // Forgets the recorded calls and scripts a registered FFD 1.2 register.
  void rescript() {
    m_fake.reset();
    const std::string version =
        "fn_query_data:" + std::to_string(LIBPLIX_PARAM_FN_DATA_TYPE) + "=" + std::to_string(LIBPLIX_FNDT_FFD_VERSIONS);
    const std::string registration = "fn_query_data:" + std::to_string(LIBPLIX_PARAM_TAG_NUMBER) + "=1062";
    auto output = m_fake.control<decltype(&fakedrv_script_output_int)>("fakedrv_script_output_int");
    output(version.c_str(), LIBPLIX_PARAM_FFD_VERSION, LIBPLIX_FFD_1_2);
    output(registration.c_str(), LIBPLIX_PARAM_TAG_VALUE, 0x3f);
    m_fake.control<decltype(&fakedrv_set_json_result)>("fakedrv_set_json_result")(
        L"*",
        LR"({"fiscalParams":{"fiscalDocumentNumber":17,"fiscalReceiptNumber":4,"shiftNumber":2,
            "fiscalDocumentSign":"0123456789","fnsUrl":"www.nalog.gov.ru",
            "fiscalDocumentDateTime":"2024-05-13T10:22:33+03:00"}})");
  }
  // The calls that reached the driver's state, the log's own left out.
  int driverCalls() const {
    return m_fake.control<decltype(&fakedrv_call_count)>("fakedrv_call_count")() - m_fake.countCalls("log_write");
  }

 private:
  FakeDriverLibrary m_fake{kFakeFolder};
  void* m_component = nullptr;
  std::vector<wchar_t> m_out = std::vector<wchar_t>(PLIX10_1C_RESULT_CHARS + 1);
};

void BM_TenPositionReceipt(benchmark::State& state) {
  Register reg;
  const std::wstring params = receiptCall();
  reg.rescript();
  if (!reg.call(14, params.c_str(), 4)) state.SkipWithError("the receipt was refused");
  const int calls = reg.driverCalls();
  long sinceReset = 0;
  for (auto _ : state) {
    // The fake keeps every call it saw; forget them now and then.
    if (++sinceReset == 1000) {
      state.PauseTiming();
      reg.rescript();
      sinceReset = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(reg.call(14, params.c_str(), 4));
  }
  state.counters["driver_calls"] = calls;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TenPositionReceipt)->Unit(benchmark::kMicrosecond);

}  // namespace
