// The table and driver object of the programs built without the marking-code
// entries: exactly eleven fewer slots, and none of their operations.
#include <set>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "services/plix/iplix.h"

namespace Plix10::Services::Plix {
namespace {

#ifndef PLIX_BINDING_WITHOUT_MARKING
#error this check belongs to the build without the marking-code entries
#endif

// The call depends on a template parameter, so a missing method makes the concept false instead of
// stopping the build.
template <class T>
concept HasMarkingValidation = requires(T& driver) {
  driver.BeginMarkingCodeValidation();
};
template <class T>
concept HasSalesNotice = requires(T& driver) {
  driver.WriteSalesNotice();
};
template <class T>
concept HasRemoteServerInfo = requires(T& driver) {
  driver.GetRemoteServerInfo();
};

static_assert(!HasMarkingValidation<IPlix>);
static_assert(!HasSalesNotice<IPlix>);
// The counterpart to the two refusals: an operation that stays must still be found.
static_assert(HasRemoteServerInfo<IPlix>);

TEST(WithoutMarking, TheTableLacksExactlyTheElevenEntries) {
  ASSERT_EQ(slotCount, 134u);
  const std::set<std::string> slots(std::begin(slotEntryNames), std::end(slotEntryNames));
  // The operations list expands here to the entry names as strings, so the names checked come from
  // the same list as the count.
  const char* left[] = {
#define PLIX_MARKING_ENTRY(method, entry) #entry,
      PLIX_MARKING_OPERATIONS(PLIX_MARKING_ENTRY)
#undef PLIX_MARKING_ENTRY
  };
  ASSERT_EQ(std::size(left), 11u);
  for (const char* name : left) EXPECT_FALSE(slots.count(name)) << name;
  // Slot 133, the last of 134, must be this entry, which pins the table's end as well as its size.
  EXPECT_EQ(std::string(slotEntryNames[slotCount - 1]), "libplix_get_remote_server_info");
}

}  // namespace
}  // namespace Plix10::Services::Plix
