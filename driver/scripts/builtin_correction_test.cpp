// The correction tasks on the recording register: the old or the new form by
// the storage's format and the task's items, the correction base, the size
// refusal before anything is printed, and the cancel after any failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scripts/document_tasks_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

using Operations = std::vector<std::string>;

class CorrectionTasks : public DocumentTaskTest {
 protected:
  // Tests start at format 1.2; one that needs another format calls ffd again before it runs its
  // task.
  void SetUp() override {
    DocumentTaskTest::SetUp();
    withoutTemplates();
    ffd(LIBPLIX_FFD_1_2);
  }
  // The steps of the document alone: queryFNData reads are left out, and the list ends with the
  // first closeReceipt, so later work does not disturb a comparison. If the document never closes,
  // everything up to the end is returned.
  Operations documentOperations() const {
    Operations names;
    for (const std::string& name : registerOperations()) {
      if (name == "queryFNData") continue;
      names.push_back(name);
      if (name == "closeReceipt") break;
    }
    return names;
  }
  // Head of an answer: its code.
  static std::wstring code(const std::wstring& answer) { return answer.substr(0, answer.find(L':')); }
};

// A fragment without braces, to be pasted into a task. Its two sums, 10 and 5, give the 15
// expected of the total.
constexpr const wchar_t* kPayments =
    L"\"payments\":[{\"type\":\"cash\",\"sum\":10},{\"type\":\"electronically\",\"sum\":5}]";

TEST_F(CorrectionTasks, OldFormBelowFormat11WithoutItems) {
  ffd(LIBPLIX_FFD_1_0_5);
  const std::wstring answer = runTask(
      L"{\"type\":\"sellCorrection\",\"correctionType\":\"instruction\",\"correctionBaseName\":\"act\","
      L"\"correctionBaseDate\":\"2021.02.01\",\"correctionBaseNumber\":\"7\",\"clientInfo\":{\"name\":\"Bob\"},"
      L"\"taxes\":[{\"type\":\"vat20\",\"sum\":2.5}]," +
      std::wstring(kPayments) + L"}");
  EXPECT_EQ(code(answer), L"0") << answer;
  // formTLV has to come before openReceipt, which carries the formed correction base as 1174. The
  // two payment steps answer to the two entries of kPayments.
  EXPECT_EQ(documentOperations(), (Operations{"cancelReceipt", "formTLV", "openReceipt", "receiptTotal", "receiptTax",
                                              "payment", "payment", "closeReceipt"}));
  // The old form keeps the driver's default for the marking table.
  EXPECT_EQ(inputsOf("cancelReceipt"), "");
  // The base date is given without a time and reaches the register as midnight of that day.
  EXPECT_EQ(inputsOf("formTLV"), sets({{1177, "act"}, {1178, "2021.02.01 00:00:00"}, {1179, "7"}}));
  // The bytes for 1174 are taken from the same call, so this line pins which fields are sent and
  // the other values, not the content of 1174.
  EXPECT_EQ(inputsOf("openReceipt"), sets({{LIBPLIX_PARAM_RECEIPT_TYPE, std::to_string(LIBPLIX_RT_SELL_CORRECTION)},
                                           {1173, "1"},
                                           {1174, "[" + bytesOf("openReceipt", 1174) + "]"},
                                           {1227, "Bob"}}));
  // The total is the plain sum of the payments.
  EXPECT_EQ(inputsOf("receiptTotal"), sets({{LIBPLIX_PARAM_SUM, "15"}}));
  // The first payment sent is the electronic 5, although the task lists cash first: the script
  // does not keep the task's order.
  EXPECT_EQ(inputsOf("payment", 0), sets({{LIBPLIX_PARAM_PAYMENT_TYPE, "1"}, {LIBPLIX_PARAM_PAYMENT_SUM, "5"}}));
}

TEST_F(CorrectionTasks, NewFormWithItemsOrFromFormat11) {
  // At 1.0.5 the items field alone selects the new form, and an empty array is enough for that.
  const struct {
    unsigned ffd;
    const wchar_t* items;
  } kCases[] = {{LIBPLIX_FFD_1_0_5, L"\"items\":[]"}, {LIBPLIX_FFD_1_1, L"\"items\":[]"}};
  for (const auto& c : kCases) {
    ffd(c.ffd);
    // Drops the calls of the previous case, so that the inputs read below belong to this one.
    device.recorder.clear();
    const std::wstring answer = runTask(
        L"{\"type\":\"buyCorrection\",\"useVAT18\":true,\"companyInfo\":{\"email\":\"x\"},\"supplierInfo\":{\"vatin\":"
        L"\"1\","
        L"\"phones\":[\"+7\"]},\"internet\":true," +
        std::wstring(c.items) + L",\"payments\":[]}");
    EXPECT_EQ(code(answer), L"0") << answer;
    // This input tells the two forms apart: the new one passes an explicit 0, the old one passes
    // nothing.
    EXPECT_EQ(inputsOf("cancelReceipt"), sets({{LIBPLIX_PARAM_CLEAR_MARKING_TABLE, "0"}}));
    // No VAT18 flag, no company e-mail and no supplier number on a correction.
    EXPECT_EQ(
        inputsOf("openReceipt"),
        sets({{LIBPLIX_PARAM_RECEIPT_TYPE, std::to_string(LIBPLIX_RT_BUY_CORRECTION)}, {1125, "1"}, {1171, "+7"}}));
  }
}

TEST_F(CorrectionTasks, ReturnCorrectionsNeedFormat11) {
  ffd(LIBPLIX_FFD_1_0_5);
  const std::wstring task = L"{\"type\":\"buyReturnCorrection\",\"items\":[]," + std::wstring(kPayments) + L"}";
  EXPECT_EQ(runTask(task), L"48: Неверный тип чека");
  // Validation must refuse what the run refuses; it returns -1 and leaves the reason to errorCode.
  EXPECT_EQ(handle.validate(task), -1);
  EXPECT_EQ(handle.errorCode(), LIBPLIX_ERROR_INVALID_RECEIPT_TYPE);
  // Counted before the switch to 1.1, where the same task is accepted.
  EXPECT_EQ(count("openReceipt"), 0u);
  ffd(LIBPLIX_FFD_1_1);
  EXPECT_EQ(code(runTask(task)), L"0");
}

TEST_F(CorrectionTasks, FieldFaultsOfBothForms) {
  // The first three cases take the new form through format 1.2, which is why an absent items field
  // is a fault there. The last two take the old form, at 1.0.5 and without items.
  const struct {
    unsigned ffd;
    const wchar_t* task;
    const wchar_t* want;
  } kCases[] = {
      {LIBPLIX_FFD_1_2,
       L"{\"type\":\"sellCorrection\",\"correctionBaseDate\":\"01.02.2021\",\"items\":[],\"payments\":[]}",
       L"501: Некорректное значение поля \"correctionBaseDate\" (01.02.2021)"},
      {LIBPLIX_FFD_1_2, L"{\"type\":\"sellCorrection\",\"correctionType\":\"other\",\"items\":[],\"payments\":[]}",
       L"501: Некорректное значение поля \"correctionType\" (other)"},
      {LIBPLIX_FFD_1_2, L"{\"type\":\"sellReturnCorrection\",\"payments\":[]}", L"501: Поле \"items\" отсутствует"},
      {LIBPLIX_FFD_1_0_5, L"{\"type\":\"sellCorrection\",\"taxes\":[{\"type\":\"vat20\"}],\"payments\":[]}",
       L"501: Поле \"taxes[0].sum\" отсутствует"},
      {LIBPLIX_FFD_1_0_5, L"{\"type\":\"buyCorrection\"}", L"501: Поле \"payments\" отсутствует"},
  };
  for (const auto& c : kCases) {
    ffd(c.ffd);
    EXPECT_EQ(runTask(c.task), c.want) << c.task;
    EXPECT_EQ(handle.validate(c.task), -1) << c.task;
  }
  // The counts cover all five cases, run and validated: a field fault is found before the register
  // is asked to cancel or open anything.
  EXPECT_EQ(count("openReceipt"), 0u);
  EXPECT_EQ(count("cancelReceipt"), 0u);
}

// The estimate of one position with a name of n characters grows by n; the
// refusal comes before anything is printed or registered.
TEST_F(CorrectionTasks, OversizedNewCorrectionIsRefusedBeforePrinting) {
  // Makes the reads of these two tags fail as unsupported, the condition under which the sum below
  // is worked out.
  answers[tag(1009)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  answers[tag(1187)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  // 118 + 5 + 4 + (4 + n + 4 + 5 + 5 + 8) + 20 + 5 - 4 + 8 = 182 + n.
  auto task = [](size_t nameLength) {
    // Each x is one byte, so the name length sets the estimate exactly: 32000 - 182 = 31818
    // characters give 32000 bytes.
    return L"{\"type\":\"sellCorrection\",\"items\":[{\"type\":\"position\",\"name\":\"" +
           std::wstring(nameLength, L'x') +
           L"\",\"price\":1,\"quantity\":1,\"amount\":1}],\"payments\":[{\"type\":\"cash\",\"sum\":1}]}";
  };
  // 40000 * 0.8 = 32000 bytes estimated; 32768 * 0.8 = 26214.4 rounds to 32768.
  EXPECT_EQ(runTask(task(32000 - 182)), L"501: Размер чека: 40000 байт. Допустимый размер чека не более 32768 байт");
  // Not even the cancel that starts a correction was sent, so the size is checked ahead of the
  // first step.
  EXPECT_EQ(count("cancelReceipt"), 0u);
  EXPECT_EQ(count("printText"), 0u);
  // The largest size that passes: 26214 / 0.8 = 32767.5 rounds to 32768, which is still allowed,
  // while one byte more gives 32768.75 and rounds to 32769.
  EXPECT_EQ(handle.validate(task(26214 - 182)), 0);
  // The same content as a receipt is only logged.
  std::wstring asReceipt = task(32000 - 182);
  // 14 is the length of sellCorrection. Everything else in the task stays the same, so the type
  // alone makes the difference.
  asReceipt.replace(asReceipt.find(L"sellCorrection"), 14, L"sell");
  EXPECT_EQ(handle.validate(asReceipt), 0);
}

TEST_F(CorrectionTasks, FailuresAfterOpeningCancelBothForms) {
  // Each case names the operation that fails; two fail in the old form and two in the new one,
  // from the first steps after opening to the closing itself.
  const struct {
    unsigned ffd;
    const char* failing;
    const wchar_t* task;
  } kCases[] = {
      {LIBPLIX_FFD_1_0_5, "receiptTotal",
       L"{\"type\":\"sellCorrection\",\"payments\":[{\"type\":\"cash\",\"sum\":1}]}"},
      {LIBPLIX_FFD_1_0_5, "payment",
       L"{\"type\":\"buyCorrection\",\"items\":null,\"payments\":[{\"type\":\"cash\",\"sum\":1}]}"},
      {LIBPLIX_FFD_1_2, "registration",
       L"{\"type\":\"sellCorrection\",\"items\":[{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":1}],"
       L"\"payments\":[{\"type\":\"cash\",\"sum\":1}]}"},
      {LIBPLIX_FFD_1_2, "closeReceipt",
       L"{\"type\":\"sellReturnCorrection\",\"items\":[],\"payments\":[{\"type\":\"cash\",\"sum\":1}]}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.failing);
    // Clearing removes the failure scripted for the previous case but also what SetUp prepared, so
    // the preparation is repeated right after it.
    answers.clear();
    withoutTemplates();
    ffd(c.ffd);
    answers[c.failing] = {failure(LIBPLIX_ERROR_INVALID_MODE)};
    // With the document reported as still open, a failed closeReceipt has to end in a cancel as
    // well.
    answers["checkDocumentClosed"] = {outputs({flag(LIBPLIX_PARAM_DOCUMENT_CLOSED, false)})};
    device.recorder.clear();
    const std::wstring answer = runTask(c.task);
    // Kept in one variable because both iterators below must come from the same list.
    const Operations all = registerOperations();
    EXPECT_EQ(code(answer), std::to_wstring(LIBPLIX_ERROR_INVALID_MODE)) << answer;
    // The tail alone is compared, since the steps before it differ from case to case: the cancel
    // comes first and enableAutoCliche is the last operation.
    EXPECT_EQ(Operations(all.end() - 2, all.end()), (Operations{"cancelReceipt", "enableAutoCliche"}));
  }
}

// A throw inside the open correction cancels it, in both forms.
TEST_F(CorrectionTasks, AThrowInsideTheCorrectionCancelsIt) {
  // storeInJournal gets an array or an object where a flag belongs. The first case has it in an
  // item, the second in the printItems of a payment, so the throw comes while the correction is
  // open.
  const struct {
    unsigned ffd;
    const wchar_t* task;
  } kCases[] = {
      {LIBPLIX_FFD_1_2,
       L"{\"type\":\"sellCorrection\",\"items\":[{\"type\":\"text\",\"storeInJournal\":[1]}],\"payments\":[]}"},
      {LIBPLIX_FFD_1_0_5,
       L"{\"type\":\"sellCorrection\",\"payments\":[{\"type\":\"cash\",\"sum\":1,\"printItems\":[{\"type\":\"text\","
       L"\"storeInJournal\":{}}]}]}"},
  };
  for (const auto& c : kCases) {
    ffd(c.ffd);
    device.recorder.clear();
    const std::wstring answer = runTask(c.task);
    // Any code but 0 will do: what matters is that the throw is reported and the correction
    // cancelled, not which number it carries.
    EXPECT_NE(code(answer), L"0") << c.task;
    const Operations all = registerOperations();
    EXPECT_EQ(Operations(all.end() - 2, all.end()), (Operations{"cancelReceipt", "enableAutoCliche"})) << c.task;
    EXPECT_EQ(count("closeReceipt"), 0u);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
