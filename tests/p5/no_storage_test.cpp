// A register working without a fiscal storage, through the shared library:
// the storage queries get the driver's placeholder answers and nothing is
// passed to a storage that is not there.
#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"

namespace {

class NoStorageThroughCInterface : public P5Test::ModelRegisterTest {};

TEST_F(NoStorageThroughCInterface, StorageQueriesGetThePlaceholderAnswers) {
  model.with([](P5Sim::RegisterState& s) {
    s.status.noFiscalStorage = true;
    s.status.fiscal = false;
    return 0;
  });
  configure(57);
  ASSERT_EQ(libplix_open(handle), 0) << libplix_error_code(handle) << errorText();
  const size_t storageCallsBefore = model.state().fiscalStorage.calls.size();

  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_FFD_VERSIONS);
  ASSERT_EQ(libplix_fn_query_data(handle), 0) << libplix_error_code(handle) << errorText();
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_DEVICE_FFD_VERSION), 110u);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_FN_FFD_VERSION), 110u);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_VERSION), 57u);

  libplix_set_param_int(handle, LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_FN_INFO);
  ASSERT_EQ(libplix_fn_query_data(handle), 0) << libplix_error_code(handle);
  std::vector<wchar_t> serial(64);
  libplix_get_param_str(handle, LIBPLIX_PARAM_SERIAL_NUMBER, serial.data(), static_cast<int>(serial.size()));
  EXPECT_EQ(std::wstring(serial.data()), L"0000000000000000");

  EXPECT_EQ(model.state().fiscalStorage.calls.size(), storageCallsBefore);
}

}  // namespace
