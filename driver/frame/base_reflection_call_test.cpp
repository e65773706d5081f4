/*
 * Runs the reflection operation on a real handle, with a small lambda bound as the dispatcher.
 * Each test binds its handler, puts request bytes into the handle's own input list, makes the call
 * and then checks the result property or the error code. The binding lives outside the fixture, so
 * it is removed after each test and cannot leak into the next.
 */
#include <gtest/gtest.h>

#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/reflection_hook.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/params/array_property.h"
#include "driver/params/param_ids.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {
namespace {

constexpr int kData = Params::LIBPLIX_PARAM_METHOD_DATA;
constexpr int kResult = Params::LIBPLIX_PARAM_METHOD_RESULT;

class BaseReflectionCallTest : public ::testing::Test {
 protected:
  void TearDown() override { setReflectionCallHandler(nullptr); }

  // Passes the handle's own lists, not copies, so the operation's clearing of the inputs is
  // visible to the handler through the same handle.
  void call() {
    handle.impl()->reflectionCall(handle.inputProperties(), handle.outputProperties(), handle.userProperties());
  }
  std::vector<uint8_t> resultBytes() {
    const Utils::Property* result = handle.outputProperties().get(kResult);
    // An absent result reads as empty bytes, so a comparison fails cleanly instead of
    // dereferencing null.
    return result == nullptr ? std::vector<uint8_t>{} : result->asArray().buffer();
  }

  // Declared before the handle, so it is in place when the handle is constructed and is destroyed
  // after it.
  Testing::TestDetectorScope scope;
  FiscalPrinterHandle handle{false};
};

// What the bound dispatcher saw last.
std::vector<uint8_t> seenRequest;
// At namespace scope because the handler lambdas capture nothing and could not reach a test's
// locals.
size_t seenInputs = 0;

TEST_F(BaseReflectionCallTest, HandsTheLastRequestToTheDispatcherAndReturnsItsAnswer) {
  setReflectionCallHandler([](void* h, const Utils::CmdBuf& request, Utils::CmdBuf& answer) {
    seenRequest = request.buffer();
    seenInputs = static_cast<FiscalPrinterHandle*>(h)->inputProperties().size();
    answer = std::vector<uint8_t>{0xAA, 0xBB};
  });
  const uint8_t first[] = {1}, last[] = {2, 3};
  handle.addInputProperty(new Utils::ArrayProperty(kData, first, 1));
  // Same id as the property before it: the operation keeps the later one, so the handler gets {2,
  // 3} and not {1}.
  handle.addInputProperty(new Utils::ArrayProperty(kData, last, 2));
  call();
  EXPECT_EQ(seenRequest, (std::vector<uint8_t>{2, 3}));
  EXPECT_EQ(seenInputs, 0u);  // the method sees only what the request carries
  EXPECT_EQ(resultBytes(), (std::vector<uint8_t>{0xAA, 0xBB}));
}

TEST_F(BaseReflectionCallTest, AFailedMethodStillLeavesItsAnswer) {
  setReflectionCallHandler([](void*, const Utils::CmdBuf&, Utils::CmdBuf& answer) {
    // Set before the throw: the operation owns this buffer and passes it by reference, so the
    // bytes survive the exception, are appended as the result, and the same error goes on to the
    // caller.
    answer = std::vector<uint8_t>{0x05};
    throw Utils::Exception(42, L"отказ");
  });
  const uint8_t data[] = {1};
  handle.addInputProperty(new Utils::ArrayProperty(kData, data, 1));
  try {
    call();
    FAIL() << "no error";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 42);
    EXPECT_EQ(e.description(), L"отказ");
  }
  EXPECT_EQ(resultBytes(), (std::vector<uint8_t>{0x05}));
}

TEST_F(BaseReflectionCallTest, MissingRequestAndMissingDispatcher) {
  // With a handler bound and no inputs, error 8 can come only from the absent request.
  setReflectionCallHandler([](void*, const Utils::CmdBuf&, Utils::CmdBuf&) {});
  try {
    call();
    FAIL() << "no error";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 8);
  }
  setReflectionCallHandler(nullptr);
  const uint8_t data[] = {1};
  // The request is looked for before the handler, so it must be present for the call to get as far
  // as error 11.
  handle.addInputProperty(new Utils::ArrayProperty(kData, data, 1));
  try {
    call();
    FAIL() << "no error";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 11);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
