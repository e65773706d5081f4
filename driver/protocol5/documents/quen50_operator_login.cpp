// Cashier registration: "B1" with the cashier's name and taxpayer number.
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kCashierNameTag = 1021;
constexpr int kCashierVatinTag = 1203;
constexpr int kCashierPrefixSetting = 10000;
// The register's refusal of the cashier data, which callers get as kOperatorLoginFailed instead.
constexpr int kOperatorLoginInvalidFormat = 26;
constexpr int kOperatorLoginFailed = 196;

}  // namespace

std::wstring Quen50FiscalPrinter::driverTextSetting(int number) { return driverSettings_.readTextSetting(number); }

void Quen50FiscalPrinter::operatorLogin(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const Utils::Property* name = in.get(kCashierNameTag);
  if (name == nullptr) throw Utils::NoRequiredParamException(kCashierNameTag);
  const Utils::Property* vatin = in.get(kCashierVatinTag);
  // The taxpayer number is optional and becomes an empty text. For the mode only its presence
  // counts: any value, 0 included, means calculation only.
  doOperatorLogin(name->asString(), vatin ? vatin->asString() : std::wstring(), in.isExists(LIBPLIX_PARAM_MODE));
}

void Quen50FiscalPrinter::doOperatorLogin(const std::wstring& name, const std::wstring& vatin, bool calculationOnly) {
  try {
    const std::wstring prefix = driverTextSetting(kCashierPrefixSetting);
    // The space is added only with a prefix: "Кассир" and "Иванов И.И." give "Кассир Иванов И.И.",
    // while an empty prefix leaves the name as it is.
    const std::wstring fullName = prefix.empty() ? name : prefix + L" " + name;
    if (!calculationOnly) {
      // The name and taxpayer number are personal data: kept out of dumps.
      queryFiscal('B', '1',
                  {Utils::CmdBuf::fromString(fullName, Utils::Encodings::Cp866),
                   Utils::CmdBuf::fromString(vatin, Utils::Encodings::Cp866)},
                  -1, ExchangeFlag::kSensitive);
    }
    // Reached only when the register took the command or none was sent. A refusal jumps past it,
    // so the earlier cashier stays registered.
    cashier_ = Cashier{fullName, vatin};
  } catch (const Utils::Exception& error) {
    // Only the code is translated, with no description; other errors go on unchanged.
    if (error.code() == kOperatorLoginInvalidFormat) throw Utils::Exception(kOperatorLoginFailed, L"");
    throw;
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
