// Which device settings some register model keeps secret (a password). Until
// a handle's register is open nothing says which model it is, so the log
// keeps out the value of every setting that any model keeps secret. The
// device layers hold the models' tables and bind the answer here when they
// join the library.
#pragma once

namespace Plix10::FiscalPrinter {

void bindAnyModelSecretSettings(bool (*isSecret)(int number));
// False for every number while nothing is bound.
bool isAnyModelSecretSetting(int number);

}  // namespace Plix10::FiscalPrinter
