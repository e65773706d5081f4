/*
 * Checks the macro lists behind the function table against the driver's own sources. The tests
 * read the C header and the device-operation list as text, pull entry names out with a regular
 * expression and compare them as sets with the names the macros expand to. A list and its source
 * therefore have to change together, along with the counts 145, 107 and 38.
 */
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/plix/function_table.h"

namespace Plix10::Services::Plix {
namespace {

// A file that cannot be opened reads as empty text. Without PLIX_SOURCE_DIR the path starts at the
// working directory.
std::string sourceFile(const std::string& relative) {
  const char* root = std::getenv("PLIX_SOURCE_DIR");
  std::ifstream file(std::string(root ? root : ".") + "/" + relative);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Keeps the first capture group of each match; the set drops repeats and order.
std::set<std::string> matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

const std::vector<std::string> operationEntries = {
#define PLIX_OPERATION_ENTRY(method, entry) #entry,
    PLIX_OPERATIONS(PLIX_OPERATION_ENTRY)
#undef PLIX_OPERATION_ENTRY
};

TEST(EntryPoints, TheTableHolds145DistinctExportsOfTheHeader) {
  ASSERT_EQ(slotCount, 145u);
  const std::string header = sourceFile("driver/capi/libplix10.h");
  ASSERT_FALSE(header.empty());
  const auto declared = matches(header, R"(LIBPLIX_API[^;(]*\b(libplix_\w+)\()");
  std::set<std::string> slots(std::begin(slotEntryNames), std::end(slotEntryNames));
  // A name bound to two slots would collapse in the set and leave it smaller than the table.
  EXPECT_EQ(slots.size(), slotCount);
  for (const auto& name : slots) EXPECT_TRUE(declared.count(name)) << name;
  EXPECT_TRUE(slots.count("libplix_log_write_ex"));
  EXPECT_FALSE(slots.count("libplix_log_write"));
}

TEST(EntryPoints, TheOperationsAreTheDeviceOperationsAndTheEightHandleCalls) {
  // 38 + 107 = 145, so the last operation, index 106, sits in the table's last slot, 144.
  ASSERT_EQ(operationEntries.size(), 107u);
  // The operations follow the object's 38 calls in the table, in order.
  for (std::size_t i = 0; i < operationEntries.size(); ++i) EXPECT_EQ(operationEntries[i], slotEntryNames[38 + i]);

  auto rows =
      matches(sourceFile("driver/frame/device_operations.inc"), R"(PLIX_DEVICE_OPERATION\(\w+, (libplix_\w+),)");
  for (const char* notHere :
       {"libplix_run_fn_command", "libplix_get_last_document_journal", "libplix_find_document_in_journal"})
    rows.erase(notHere);
  for (const char* handleCall :
       {"libplix_apply_single_settings", "libplix_open", "libplix_close", "libplix_reset_params",
        "libplix_external_device_power_on", "libplix_external_device_power_off", "libplix_external_device_write_data",
        "libplix_external_device_read_data"})
    rows.insert(handleCall);
  EXPECT_EQ(rows, std::set<std::string>(operationEntries.begin(), operationEntries.end()));
}

}  // namespace
}  // namespace Plix10::Services::Plix
