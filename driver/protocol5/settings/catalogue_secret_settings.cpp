/*
 * Merges the secret setting numbers of all models with tables into one set and looks numbers up
 * there, so a number secret on one model counts as secret everywhere.
 */
#include "driver/protocol5/settings/catalogue_secret_settings.h"

#include <set>

#include "driver/protocol5/settings/model_tables.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// The table must end with a row whose number is negative.
void collectSecrets(const KKTParameter* table, std::set<int>& numbers) {
  for (const KKTParameter* row = table; row->number >= 0; ++row)
    if (row->secret) numbers.insert(row->number);
}

const std::set<int>& secretNumbers() {
  // Filled once, on the first call.
  static const std::set<int> numbers = [] {
    std::set<int> found;
#define PLIX_P5_COLLECT_SECRETS(model) collectSecrets(kModelParameters##model, found);
    PLIX_P5_MODELS_WITH_TABLES(PLIX_P5_COLLECT_SECRETS)
#undef PLIX_P5_COLLECT_SECRETS
    return found;
  }();
  return numbers;
}

}  // namespace

bool isCatalogueSecretSetting(int number) { return secretNumbers().count(number) > 0; }

}  // namespace Plix10::FiscalPrinter::Quen
