// A cashier's day as JSON tasks through the shared library against the
// simulated register: the shift opened, an X report, a non-fiscal document
// and the shift closed, each answered as the caller reads it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/json_task_fixture.h"

namespace {

class JsonShiftTasks : public P5Test::JsonTaskRegisterTest {
 protected:
  static bool has(const std::wstring& answer, const std::wstring& part) {
    return answer.find(part) != std::wstring::npos;
  }
};

TEST_F(JsonShiftTasks, OpenReportAndCloseTheShift) {
  const std::wstring opened = run(L"{\"type\":\"openShift\",\"operator\":{\"name\":\"Иванов\"}}");
  ASSERT_EQ(opened.substr(0, 3), L"0: ") << opened;
  EXPECT_TRUE(has(opened, L"\"shiftNumber\":1")) << opened;
  EXPECT_TRUE(model.state().status.shiftOpen);
  const size_t documents = model.state().fiscalStorage.documents.size();
  EXPECT_GE(documents, 1u);

  EXPECT_EQ(run(L"{\"type\":\"reportX\"}"), L"0: ");
  EXPECT_TRUE(model.state().status.shiftOpen);
  EXPECT_EQ(model.state().fiscalStorage.documents.size(), documents);

  const std::wstring closed = run(L"{\"type\":\"closeShift\"}");
  ASSERT_EQ(closed.substr(0, 3), L"0: ") << closed;
  EXPECT_TRUE(has(closed, L"\"receiptsCount\":0")) << closed;
  EXPECT_TRUE(has(closed, L"\"shiftNumber\":1")) << closed;
  EXPECT_FALSE(model.state().status.shiftOpen);
  EXPECT_EQ(model.state().fiscalStorage.documents.size(), documents + 1);

  // Closing again: the register refuses on a closed shift.
  EXPECT_EQ(run(L"{\"type\":\"closeShift\"}").substr(0, 4), L"73: ");
}

TEST_F(JsonShiftTasks, NonFiscalDocument) {
  const std::wstring printed =
      run(L"{\"type\":\"nonFiscal\",\"printFooter\":false,\"items\":[{\"type\":\"text\",\"text\":\"Добрый день\"},"
          L"{\"type\":\"barcode\",\"barcode\":\"4600000000008\",\"barcodeType\":\"EAN13\"}]}");
  EXPECT_EQ(printed, L"0: ");
  EXPECT_EQ(model.state().status.documentType, 0u);
  EXPECT_TRUE(model.state().fiscalStorage.documents.empty());
}

}  // namespace
