// Whether a device setting number holds a secret on some register model:
// the answer wherever the model behind a number is not known (a handle not
// yet open, a remote peer).
#pragma once

namespace Plix10::FiscalPrinter::Quen {

bool isCatalogueSecretSetting(int number);

}  // namespace Plix10::FiscalPrinter::Quen
