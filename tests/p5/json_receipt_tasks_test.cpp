// JSON receipts through the shared library against the simulated register:
// a sell paid by card and cash, a correction, and a receipt refused for a
// short payment, each read back from the register's fiscal storage.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/json_task_fixture.h"

namespace {

class JsonReceiptTasks : public P5Test::JsonTaskRegisterTest {
 protected:
  // A copy: the model hands out a snapshot of its state, gone at the end of the statement.
  P5Sim::FnDocument lastDocument() const { return model.state().fiscalStorage.documents.back(); }
};

TEST_F(JsonReceiptTasks, SellPaidByCardAndCash) {
  const std::wstring answer =
      run(L"{\"type\":\"sell\",\"operator\":{\"name\":\"Иванов\"},\"taxationType\":\"osn\",\"items\":["
          L"{\"type\":\"position\",\"name\":\"Молоко\",\"price\":80.5,\"quantity\":2,\"amount\":161,\"tax\":{\"type\":"
          L"\"vat10\"}},"
          L"{\"type\":\"text\",\"text\":\"Спасибо\"}],"
          L"\"payments\":[{\"type\":\"cash\",\"sum\":100},{\"type\":\"electronically\",\"sum\":61}]}");
  ASSERT_EQ(answer.substr(0, 19), L"0: {\"fiscalParams\":") << answer;
  EXPECT_NE(answer.find(L"\"total\":161"), std::wstring::npos) << answer;
  // The shift was opened by the receipt.
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_SHIFT_AUTO_OPENED), 1);
  const P5Sim::FnDocument stored = lastDocument();
  EXPECT_EQ(stored.type, 3u);
  EXPECT_EQ(stored.operation, 1u);
  EXPECT_EQ(stored.sum, 16100u);
  EXPECT_EQ(stored.payments, (std::map<int, uint64_t>{{0, 10000}, {1, 6100}}));
  EXPECT_EQ(model.state().status.documentType, 0u);
}

TEST_F(JsonReceiptTasks, ShortPaymentLeavesNoReceiptOpen) {
  const size_t documents = model.state().fiscalStorage.documents.size();
  const std::wstring answer =
      run(L"{\"type\":\"buy\",\"taxationType\":\"osn\",\"items\":["
          L"{\"type\":\"position\",\"name\":\"A\",\"price\":0.125,\"quantity\":1,\"amount\":0.125},"
          L"{\"type\":\"position\",\"name\":\"B\",\"price\":0.125,\"quantity\":1,\"amount\":0.125}],"
          L"\"payments\":[{\"type\":\"cash\",\"sum\":0.25}]}");
  EXPECT_EQ(answer.substr(0, 4), L"66: ") << answer;
  EXPECT_EQ(model.state().status.documentType, 0u);
  // A shift opened by the refused receipt is the only new document.
  EXPECT_LE(model.state().fiscalStorage.documents.size(), documents + 1);
}

TEST_F(JsonReceiptTasks, Correction) {
  const std::wstring answer =
      run(L"{\"type\":\"sellCorrection\",\"taxationType\":\"osn\",\"correctionType\":\"self\",\"correctionBaseName\":"
          L"\"акт\","
          L"\"correctionBaseDate\":\"2021.02.01\",\"correctionBaseNumber\":\"1\",\"items\":["
          L"{\"type\":\"position\",\"name\":\"Услуга\",\"price\":50,\"quantity\":1,\"amount\":50,\"tax\":{\"type\":"
          L"\"none\"}}],"
          L"\"payments\":[{\"type\":\"cash\",\"sum\":50}]}");
  ASSERT_EQ(answer.substr(0, 19), L"0: {\"fiscalParams\":") << answer;
  const P5Sim::FnDocument stored = lastDocument();
  EXPECT_EQ(stored.sum, 5000u);
  EXPECT_EQ(model.state().status.documentType, 0u);
}

}  // namespace
