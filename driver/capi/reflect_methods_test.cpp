/*
 * Pins the contents of the name table and its exact matching, and ties it to the public C header.
 * The row list is expanded once more into compile-time signature checks, while the tests work at
 * run time through the name functions. The last test joins the table with a hand-written list of
 * exports that have no row and compares the union with the functions scanned from the header, so a
 * new export has to be placed in one of the two.
 */
#include "driver/capi/reflect_methods.h"

#include <fstream>
#include <set>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "driver/capi/libplix10_header_scan.h"

namespace Plix10::Utils::Reflect {
namespace {

// Every row names a function of the public header that takes only the
// handle: a row without such a declaration does not compile.
#define PLIX_REFLECT_METHOD(suffix) \
  static_assert(std::is_same_v<decltype(::libplix_##suffix), int(libplix_handle)>, "libplix_" #suffix);
#include "driver/capi/reflect_methods.inc"
#undef PLIX_REFLECT_METHOD

// Fixed positions catch a reordered list, and the set drops duplicates, so its size equals the
// table's only when no name occurs twice.
TEST(ReflectMethodsTest, TableHoldsItsRowsInOrderOnceEach) {
  const auto names = methodNames();
  ASSERT_EQ(names.size(), 111u);
  EXPECT_EQ(names.front(), "libplix_apply_single_settings");
  EXPECT_EQ(names[1], "libplix_open");
  EXPECT_EQ(names[3], "libplix_reset_params");
  EXPECT_EQ(names.back(), "libplix_run_fn_command");
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
}

// The misses differ from a real name by case, a space at either end, a lost prefix or a lost last
// letter, so trimming, case folding or prefix matching would fail here.
TEST(ReflectMethodsTest, LookupIsExactAndCaseSensitive) {
  struct Case {
    const char* name;
    bool found;
  };
  const Case kCases[] = {
      {"libplix_open", true},
      {"libplix_reflection_call", true},
      {"libplix_apply_single_settings", true},
      {"libplix_is_driver_locked", true},
      {"LIBPLIX_OPEN", false},
      {"libplix_Open", false},
      {"libplix_open ", false},
      {" libplix_open", false},
      {"open", false},
      {"libplix_ope", false},
      {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(isReflectionMethod(c.name), c.found) << '"' << c.name << '"';
  // The explicit length keeps the bytes after the null: 12 letters, the null and the x make 14.
  // Built from a plain C string, the view would stop at 12 and match.
  EXPECT_FALSE(isReflectionMethod(std::string_view("libplix_open\0x", 14)));
}

TEST(ReflectMethodsTest, ExportsOutsideTheTableAreNotReachable) {
  const char* kNoRow[] = {
      "libplix_create",
      "libplix_create_with_id",
      "libplix_destroy",
      "libplix_init_library",
      "libplix_get_version_string",
      "libplix_change_label",
      "libplix_is_opened",
      "libplix_get_settings",
      "libplix_set_settings",
      "libplix_get_single_setting",
      "libplix_set_single_setting",
      "libplix_error_code",
      "libplix_error_description",
      "libplix_error_recommendation",
      "libplix_reset_error",
      "libplix_is_param_available",
      "libplix_get_param_bool",
      "libplix_get_param_int",
      "libplix_get_param_double",
      "libplix_get_param_str",
      "libplix_get_param_datetime",
      "libplix_get_param_bytearray",
      "libplix_set_param_bool",
      "libplix_set_param_int",
      "libplix_set_param_double",
      "libplix_set_param_str",
      "libplix_set_param_datetime",
      "libplix_set_param_bytearray",
      "libplix_set_non_printable_param_bool",
      "libplix_set_non_printable_param_int",
      "libplix_set_non_printable_param_double",
      "libplix_set_non_printable_param_str",
      "libplix_set_non_printable_param_datetime",
      "libplix_set_non_printable_param_bytearray",
      "libplix_set_user_param_bool",
      "libplix_set_user_param_int",
      "libplix_set_user_param_double",
      "libplix_set_user_param_str",
      "libplix_set_user_param_datetime",
      "libplix_set_user_param_bytearray",
      "libplix_log_write",
      "libplix_log_write_ex",
      "libplix_show_properties",
      "libplix_validate_merge_position_support",
  };
  // With 111 rows and no overlap, which the next loop proves, the union below holds 155 names.
  ASSERT_EQ(std::size(kNoRow), 44u);
  for (const char* name : kNoRow) EXPECT_FALSE(isReflectionMethod(name)) << name;

  // Together the two lists are exactly what the header exports.
  std::set<std::string> expected(std::begin(kNoRow), std::end(kNoRow));
  for (std::string_view name : methodNames()) expected.emplace(name);
  // Set equality fails both ways: for a header function found in neither list and for a listed
  // name that the header lacks.
  EXPECT_EQ(CapiTest::headerFunctions(), expected);
}

}  // namespace
}  // namespace Plix10::Utils::Reflect
