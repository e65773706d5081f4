// The receipt tasks on the recording register: the document's checks, the
// sequence of driver calls of a whole receipt, money rounding, the payment
// passes, and that no failure after opening leaves the receipt open.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/scripts/document_tasks_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

using Operations = std::vector<std::string>;

// Runs whole receipt documents against the recording register and checks both the answer text and
// the driver calls that led to it. A document is first checked without opening anything; then a
// cancel clears what may be open, the operator logs in, attributes are formed, the receipt is
// opened, filled, totalled, paid and closed. The fixture scripts format 1.2 and no templates
// through the shared answers map, so a test that clears the map has to script them again. Calls
// stay recorded until the recorder is cleared, and the helpers below read that record to find
// where a receipt was opened, closed or cancelled.
class ReceiptTasks : public DocumentTaskTest {
 protected:
  // The base is set up first, and only then are the two defaults added. A test may override the
  // format afterwards by calling ffd again, as the one for formats before 1.2 does.
  void SetUp() override {
    DocumentTaskTest::SetUp();
    withoutTemplates();
    ffd(LIBPLIX_FFD_1_2);
  }
  // The operations from the first cancel up to the closing (or the last
  // cancel), without the fiscal result's queries after it.
  Operations documentOperations() const {
    // The name is stored before the loop stops, so closeReceipt itself is part of the result. When
    // the receipt is never closed, the whole record is returned.
    Operations names;
    for (const std::string& name : registerOperations()) {
      names.push_back(name);
      if (name == "closeReceipt") break;
    }
    return names;
  }
  // Whether the receipt, once opened, was cancelled after it.
  bool cancelledAfterOpening() const {
    // A task also sends a cancel before it opens the receipt, so counting cancels would not tell
    // the two apart. Only one seen after openReceipt counts, and a failed openReceipt call is
    // recorded and counts as opened too.
    bool opened = false;
    for (const std::string& name : registerOperations()) {
      if (name == "openReceipt") opened = true;
      if (opened && name == "cancelReceipt") return true;
    }
    return false;
  }
  // The body follows a comma, so it must hold at least one field and bring no braces of its own.
  static std::wstring sell(const std::wstring& body) { return L"{\"type\":\"sell\"," + body + L"}"; }
};

// One position worth 1, without payments: a caller appends a comma and the payments it needs.
constexpr const wchar_t* kOnePosition =
    L"\"items\":[{\"type\":\"position\",\"name\":\"A\",\"price\":1,\"quantity\":1,\"amount\":1}]";

TEST_F(ReceiptTasks, DocumentFaultsInCheckOrderNeverOpenAReceipt) {
  // The cases also fix the order of the checks. With a nameless operator and items of the wrong
  // kind, the operator is reported; a bad operationInfo.dateTime is reported although items and
  // payments are missing altogether. Items given as an object count as missing, not as wrongly
  // typed. In the last case the index is 2 because the text item between the two positions is
  // counted, and that text item without a text is no fault.
  const struct {
    const wchar_t* body;
    const wchar_t* want;
  } kCases[] = {
      {L"\"items\":[],\"payments\":[{\"type\":5,\"sum\":10}]",
       L"501: Поле \"payments[0].type\" имеет неверный тип (ожидается \"string\")"},
      {L"\"items\":[],\"payments\":[],\"taxationType\":\"envd\"",
       L"501: Некорректное значение поля \"taxationType\" (envd)"},
      {L"\"operator\":{\"vatin\":\"1\"},\"items\":{}", L"501: Поле \"operator.name\" отсутствует"},
      {L"\"items\":[],\"payments\":[],\"industryInfo\":[{\"date\":\"03.05.2021\"}]",
       L"501: Некорректное значение поля \"industryInfo.date\" (03.05.2021)"},
      {L"\"operationInfo\":{\"dateTime\":\"2021.05.03 14:20\"}",
       L"501: Некорректное значение поля \"operationInfo.dateTime\" (2021.05.03 14:20)"},
      {L"\"payments\":[]", L"501: Поле \"items\" отсутствует"},
      {L"\"items\":{},\"payments\":[]", L"501: Поле \"items\" отсутствует"},
      {L"\"items\":[{\"type\":\"position\",\"price\":1,\"quantity\":1}],\"payments\":[]",
       L"501: Поле \"items[0].amount\" отсутствует"},
      {L"\"items\":[],\"payments\":[{\"type\":\"cash\",\"sum\":1,\"printItems\":[{\"type\":\"text\",\"text\":1}]}]",
       L"501: Поле \"payments[0].printItems[0].text\" имеет неверный тип (ожидается \"string|undefined\")"},
      {L"\"items\":[],\"payments\":[],\"paymentsAddInfo\":[{\"sum\":1,\"paymentMethod\":1}]",
       L"501: Поле \"paymentsAddInfo[0].electronicallyId\" отсутствует"},
      {L"\"items\":[],\"payments\":[],\"taxes\":[{\"type\":\"vat99\",\"sum\":1}]",
       L"501: Некорректное значение поля \"taxes[0].type\" (vat99)"},
      {L"\"items\":[],\"payments\":[],\"customParameters\":[{\"id\":1,\"value\":2}]",
       L"501: Поле \"customParameters.value\" имеет неверный тип (ожидается \"string\")"},
      {L"\"items\":[],\"payments\":[],\"agentInfo\":{\"agents\":[\"payingAgent\",\"x\"]}",
       L"501: Некорректное значение поля \"agentInfo.agents[1]\" (x)"},
      {L"\"items\":[{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":1},"
       L"{\"type\":\"text\"},{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":1,"
       L"\"tax\":{\"type\":\"vat99\"}}],\"payments\":[]",
       L"501: Некорректное значение поля \"items[2].tax.type\" (vat99)"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(runTask(sell(c.body)), c.want) << c.body;
    // The validate-only entry must refuse the same documents that the task refuses, so a caller
    // can rely on it before running the task.
    EXPECT_EQ(handle.validate(sell(c.body)), -1) << c.body;
  }
  // The recorder is not cleared between cases, so these zeros cover all of them. Even the cancel
  // that normally comes before opening is not sent for a faulty document.
  EXPECT_EQ(count("openReceipt"), 0u);
  EXPECT_EQ(count("cancelReceipt"), 0u);
}

TEST_F(ReceiptTasks, SoundDocumentsPassTheCheck) {
  // Near neighbours of faulty documents: the payment type "5" is accepted as a string where the
  // number 5 is refused, an empty operator needs no name while one with only a vatin does, an item
  // of unknown kind passes, and so does an empty taxationType.
  const wchar_t* kBodies[] = {
      L"\"items\":[],\"payments\":[]",
      L"\"items\":[],\"payments\":[{\"type\":\"5\",\"sum\":10}]",
      L"\"operator\":{},\"clientInfo\":{},\"items\":[{\"type\":\"unknownKind\"}],\"payments\":[]",
      L"\"items\":[],\"payments\":[],\"industryInfo\":[{\"date\":\"2021-05-03\"}],\"taxationType\":\"\"",
  };
  for (const wchar_t* body : kBodies) EXPECT_EQ(handle.validate(sell(body)), 0) << body;
}

// A receipt of common fields, positions and payments is told in one pass;
// every document, plain or one field away from it, answers as the whole
// check does and leaves the document as the whole check leaves it. The whole
// check is forced by a field that only it reads and that changes nothing:
// empty preItems on the receipt and empty customParameters on a position.
TEST_F(ReceiptTasks, PlainDocumentsAnswerAsTheWholeCheck) {
  // The script changes one field at a time, putting 20 values into every field of ten places and
  // into 13 extra names; undefined means that the field is deleted. Each document is checked as
  // two copies, because the check may rewrite what it is given. The forcing fields are removed
  // from the second copy before the comparison, otherwise the copies would differ by those alone.
  // Items can themselves be replaced by something that is no array, hence the guards around the
  // loops over them.
  const std::wstring kScript =
      LR"JS(
    var r = require('plix10_base_receipt');
    var plain = {type: 'sell', operator: {name: 'K', vatin: '1'}, taxationType: 'osn', total: 10,
        electronically: false, checkSize: false, paymentsPlace: 'p', machineNumber: 'm',
        clientInfo: {emailOrPhone: 'a@b', name: 'N'}, companyInfo: {email: 'c'},
        items: [{type: 'position', name: 'A', price: 5, quantity: 2, amount: 10, tax: {type: 'vat20', sum: 1.67},
                 paymentMethod: 'fullPayment', paymentObject: 'commodity', department: 1, measurementUnit: 'kg',
                 piece: true, exciseSum: 0, countryCode: '643', positionForm: 'onlyElectronic', ucUserParam3: 3},
                {type: 'text', text: 't', alignment: 'center', wrap: 'words', font: 1, doubleWidth: true}],
        payments: [{type: 'cash', sum: 5}, {type: ' 7', sum: 5}], taxes: [{type: '20', sum: 1.67}]};
    var values = [undefined, null, {}, [], [{}], '', 'x', ' 7', 'keyOrder', 'constructor', 'vat20', 'commodity',
        'osn', 0, -1, 2.5, true, {type: 'vat20'}, {name: 'n'}, [{type: 'text'}]];
    var extra = ['nomenclatureCode', 'markingCode', 'imcParams', 'agentInfo', 'supplierInfo', 'industryInfo',
        'productCodes', 'vat', 'constructor', 'printItems', 'salesNotice', 'operationInfo', 'paymentsAddInfo'];
    var places = [[], ['operator'], ['clientInfo'], ['companyInfo'], ['items', 0], ['items', 0, 'tax'],
        ['items', 1], ['payments', 0], ['payments', 1], ['taxes', 0]];
    function copy(value) { return JSON.parse(JSON.stringify(value)); }
    function at(doc, path) {
        for (var i = 0; i < path.length; ++i) doc = doc[path[i]];
        return doc;
    }
    var documents = [copy(plain)];
    places.forEach(function (path) {
        var names = Object.keys(at(plain, path)).concat(extra);
        names.forEach(function (name) {
            values.forEach(function (value) {
                var doc = copy(plain);
                if (value === undefined) delete at(doc, path)[name];
                else at(doc, path)[name] = copy(value);
                documents.push(doc);
            });
        });
    });
    function answer(doc) {
        var result = r.validate(doc);
        return result.isError ? result.errorDescription : 'ok';
    }
    var differ = [];
    var passed = 0;
    documents.forEach(function (doc) {
        var quick = copy(doc);
        var whole = copy(doc);
        if (whole.preItems === undefined) whole.preItems = [];
        (Array.isArray(whole.items) ? whole.items : []).forEach(function (item) {
            if (item && typeof item === 'object' && item.customParameters === undefined) item.customParameters = [];
        });
        var a = answer(quick);
        var b = answer(whole);
        delete whole.preItems;
        (Array.isArray(whole.items) ? whole.items : []).forEach(function (item) {
            if (item && Array.isArray(item.customParameters) && item.customParameters.length === 0)
                delete item.customParameters;
        });
        if (a !== b || JSON.stringify(quick) !== JSON.stringify(whole)) differ.push(JSON.stringify(doc) + ': ' + a + ' / ' + b);
        if (a === 'ok') ++passed;
    });
    return documents.length + ' documents, ' + passed + ' pass; ' + differ.slice(0, 3).join('; ');
  )JS";
  // Most variations break the document; enough of them keep it sound.
  EXPECT_EQ(script(kScript), L"0: 3541 documents, 2691 pass; ");
}

// Both runs of the check rewrite the date on their own copy: a second
// rewrite would turn it back.
TEST_F(ReceiptTasks, IndustryDatesAreRewrittenOncePerRun) {
  // Two dates in one document show both treatments: the dotted 2021.05.03 is accepted and turned
  // around, the dashed one is accepted and sent as written.
  ASSERT_EQ(
      runTask(
          sell(L"\"items\":[],\"payments\":[],\"industryInfo\":[{\"date\":\"2021.05.03\"},{\"date\":\"2021-05-03\"}]"))
          .substr(0, 2),
      L"0:");
  EXPECT_EQ(inputsOf("formTLV", 0), sets({{1263, "03.05.2021"}}));
  EXPECT_EQ(inputsOf("formTLV", 1), sets({{1263, "2021-05-03"}}));
}

TEST_F(ReceiptTasks, WholeSellOnFormat12) {
  // The flag is an output of opening, long before the task ends. It is read from the handle after
  // the run, so the calls that follow must not lose it for the caller.
  answers["openReceipt"] = {outputs({flag(LIBPLIX_PARAM_SHIFT_AUTO_OPENED, true)})};
  // The document is built so that the skipping and ordering rules show: a text on either side of
  // the only position, cash listed before the electronic payment, one payment of 0 and one tax of
  // 0.
  const std::wstring answer = runTask(sell(
      L"\"operator\":{\"name\":\"Ann\",\"vatin\":\"123\"},\"taxationType\":\"osn\",\"internet\":true,"
      L"\"clientInfo\":{\"emailOrPhone\":\"a@b\",\"name\":\"Bob\"},"
      L"\"operationInfo\":{\"id\":1,\"data\":\"d\",\"dateTime\":\"2021.05.03 14:20:00\"},"
      L"\"agentInfo\":{\"agents\":[\"payingAgent\"]},\"supplierInfo\":{\"vatin\":\"77\",\"phones\":[\"+7\"]},"
      L"\"items\":[{\"type\":\"text\",\"text\":\"head\"},"
      L"{\"type\":\"position\",\"name\":\"A\",\"price\":10,\"quantity\":2,\"amount\":20,\"tax\":{\"type\":\"vat20\"}},"
      L"{\"type\":\"text\",\"text\":\"tail\"}],"
      L"\"payments\":[{\"type\":\"cash\",\"sum\":5},{\"type\":\"electronically\",\"sum\":15},{\"type\":\"other\","
      L"\"sum\":0}],"
      L"\"taxes\":[{\"type\":\"vat20\",\"sum\":0},{\"type\":\"vat10\",\"sum\":1.5}],"
      L"\"customParameters\":[{\"id\":7,\"value\":\"x\"}]"));
  // Nineteen characters are exactly the code, the opening brace and the first field's name with
  // its colon. What follows depends on the fiscal result and is not compared.
  EXPECT_EQ(answer.substr(0, 19), L"0: {\"fiscalParams\":") << answer;
  EXPECT_EQ(libplix_get_param_bool(handle.get(), LIBPLIX_PARAM_SHIFT_AUTO_OPENED), 1);
  // The order carries the rules: the leftover receipt is cancelled before the login, and both
  // attributes are formed before openReceipt because their bytes are among its inputs. Three
  // payments give two calls and two taxes give one, since the zero sums are skipped.
  EXPECT_EQ(documentOperations(), (Operations{"queryFNData", "queryFNData", "queryFNData", "queryFNData",
                                              "cancelReceipt", "queryFNData", "operatorLogin", "formTLV", "formTLV",
                                              "openReceipt", "printText", "queryFNData", "registration", "printText",
                                              "receiptTotal", "receiptTax", "payment", "payment", "closeReceipt"}));
  // The cancel before opening must keep the marking table, or marking codes checked earlier would
  // be gone before the receipt could use them.
  EXPECT_EQ(inputsOf("cancelReceipt"), sets({{LIBPLIX_PARAM_CLEAR_MARKING_TABLE, "0"}}));
  EXPECT_EQ(inputsOf("operatorLogin"), sets({{1021, "Ann"}, {1203, "123"}}));
  // Only the client's name goes into the formed attribute; emailOrPhone is a direct input of
  // openReceipt, as 1008.
  EXPECT_EQ(inputsOf("formTLV", 0), sets({{1227, "Bob"}}));
  // The operational attribute's time as written, with no zone conversion.
  EXPECT_EQ(inputsOf("formTLV", 1).substr(0, 10), "1273=2021.");
  // The inputs are cut before 1270, so the exact comparison covers what comes ahead of it. The
  // value of 1256 is compared with the recorded bytes themselves, which checks that the field is
  // present and in its place, not what it contains.
  const std::string opened = inputsOf("openReceipt");
  EXPECT_EQ(opened.substr(0, opened.find(" 1270=")), sets({{LIBPLIX_PARAM_RECEIPT_TYPE, "1"},
                                                           {1055, "1"},
                                                           {1125, "1"},
                                                           {1008, "a@b"},
                                                           {1256, "[" + bytesOf("openReceipt", 1256) + "]"}}));
  // From format 1.2 on the receipt carries no agent mask but the supplier's number.
  EXPECT_EQ(opened.find("1057="), std::string::npos) << opened;
  EXPECT_NE(opened.find("1226=77 1171=+7"), std::string::npos) << opened;
  // "head" stands before the last position and prints at once; "tail" comes after it and is
  // deferred, with the defer parameter as its first input.
  EXPECT_EQ(inputsOf("printText", 0).find(std::to_string(LIBPLIX_PARAM_DEFER) + "="), std::string::npos);
  EXPECT_EQ(inputsOf("printText", 1).find(std::to_string(LIBPLIX_PARAM_DEFER) + "=10 "), 0u);
  // The document has no total, so the 20 comes from the position's amount. The amount is taken as
  // given and covers the quantity, so price 10 and quantity 2 are not multiplied again.
  EXPECT_EQ(inputsOf("receiptTotal"), sets({{LIBPLIX_PARAM_SUM, "20"}}));
  // The only tax call is for vat10 with 1.5; the vat20 entry of 0 comes first in the document and
  // makes no call.
  EXPECT_EQ(inputsOf("receiptTax"),
            sets({{LIBPLIX_PARAM_TAX_TYPE, std::to_string(LIBPLIX_TAX_VAT10)}, {LIBPLIX_PARAM_TAX_SUM, "1.5"}}));
  // Non-cash first, cash after, the zero payment skipped.
  EXPECT_EQ(inputsOf("payment", 0), sets({{LIBPLIX_PARAM_PAYMENT_TYPE, "1"}, {LIBPLIX_PARAM_PAYMENT_SUM, "15"}}));
  EXPECT_EQ(inputsOf("payment", 1), sets({{LIBPLIX_PARAM_PAYMENT_TYPE, "0"}, {LIBPLIX_PARAM_PAYMENT_SUM, "5"}}));
  // Custom parameters travel with the closing call, not with the opening one. The recorded name is
  // the id with a "u" before it.
  EXPECT_EQ(inputsOf("closeReceipt"), "u7=x");
  // The single cancel is the one before opening; a receipt that succeeds is not cancelled again.
  EXPECT_EQ(count("cancelReceipt"), 1u);
}

TEST_F(ReceiptTasks, BeforeFormat12TheClientAndAgentTravelAsPlainTags) {
  // Replaces the format 1.2 scripted by the fixture; it has to happen before the task asks the
  // register for its versions.
  ffd(LIBPLIX_FFD_1_1);
  ASSERT_EQ(runTask(sell(L"\"clientInfo\":{\"name\":\"Bob\",\"vatin\":\"1\",\"address\":\"x\"},"
                         L"\"operationInfo\":{\"id\":1},\"agentInfo\":{\"agents\":[\"payingAgent\",\"attorney\"]},"
                         L"\"supplierInfo\":{\"vatin\":\"77\"},\"items\":[],\"payments\":[]"))
                .substr(0, 2),
            L"0:");
  // Neither the client nor operationInfo is formed as a nested attribute on this format. The
  // client's address has no plain tag in the expected inputs either, so it is dropped without an
  // error.
  EXPECT_EQ(count("formTLV"), 0u);
  // The exact comparison also proves absences: the supplier's number 77 is not sent, although
  // format 1.2 sends it. The agents become one mask, the two bits joined with OR.
  EXPECT_EQ(inputsOf("openReceipt"), sets({{LIBPLIX_PARAM_RECEIPT_TYPE, "1"},
                                           {1227, "Bob"},
                                           {1228, "1"},
                                           {1057, std::to_string(LIBPLIX_AT_PAYING_AGENT | LIBPLIX_AT_ATTORNEY)}}));
}

TEST_F(ReceiptTasks, AmountsAndPaymentsRoundToCents) {
  // A total in the document replaces the sum of the positions: with 50 against a position of 30, a
  // payment of 30 is short, while 20 in cash and 30 on credit are enough. A position marked
  // onlyPrint is left out of the sum, so 30 and 2 give a total of 2. Rounding first makes 0.125
  // twice into 0.26, and a payment of 0.25, the unrounded sum, is one cent short.
  const struct {
    const wchar_t* body;
    int code;
    std::string total;
  } kCases[] = {
      // Each amount is rounded before adding: 0.13 + 0.13.
      {L"\"items\":[{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":0.125},"
       L"{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":0.125}],\"payments\":[{\"type\":\"cash\",\"sum\":"
       L"0.25}]",
       LIBPLIX_ERROR_NOT_FULLY_PAID, "0.26"},
      {L"\"items\":[{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":0.125},"
       L"{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":0.125}],\"payments\":[{\"type\":\"cash\",\"sum\":"
       L"0.26}]",
       0, "0.26"},
      // 1.005 is stored just below itself and rounds down.
      {L"\"items\":[{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":1.005}],\"payments\":[{\"type\":"
       L"\"cash\",\"sum\":1}]",
       0, "1"},
      {L"\"total\":50,\"items\":[{\"type\":\"position\",\"price\":30,\"quantity\":1,\"amount\":30}],"
       L"\"payments\":[{\"type\":\"cash\",\"sum\":30}]",
       LIBPLIX_ERROR_NOT_FULLY_PAID, "50"},
      {L"\"total\":50,\"items\":[{\"type\":\"position\",\"price\":30,\"quantity\":1,\"amount\":30}],"
       L"\"payments\":[{\"type\":\"cash\",\"sum\":20},{\"type\":\"credit\",\"sum\":30}]",
       0, "50"},
      {L"\"items\":[{\"type\":\"position\",\"price\":30,\"quantity\":1,\"amount\":30,\"positionForm\":\"onlyPrint\"},"
       L"{\"type\":\"position\",\"price\":2,\"quantity\":1,\"amount\":2}],\"payments\":[{\"type\":\"cash\",\"sum\":2}]",
       0, "2"},
  };
  for (const auto& c : kCases) {
    // Without this the lookups below would find the first receiptTotal of an earlier case, and
    // cancels and payments of earlier cases would be counted as well.
    device.recorder.clear();
    const std::wstring answer = runTask(sell(c.body));
    // The answer starts with the code, so the part before the first colon is compared as text.
    EXPECT_EQ(answer.substr(0, answer.find(L':')), std::to_wstring(c.code)) << c.body << answer;
    // The total is sent even when the payments turn out to be short, because that shortage is
    // found afterwards.
    EXPECT_EQ(inputsOf("receiptTotal"), sets({{LIBPLIX_PARAM_SUM, c.total}})) << c.body;
    EXPECT_EQ(cancelledAfterOpening(), c.code != 0) << c.body;
    // A short receipt is refused before any payment reaches the register: the payments are added
    // up first, so none has to be undone.
    EXPECT_EQ(count("payment") > 0, c.code == 0) << c.body;
  }
}

// Whatever fails once the receipt is open, the receipt is cancelled before
// the answer: driver errors, a short payment and thrown script errors.
TEST_F(ReceiptTasks, NoFailureAfterOpeningLeavesTheReceiptOpen) {
  // The receipt contains something for every call that is made to fail below: a position, a
  // picture, pixels, a tax and a payment that covers the total.
  const std::wstring kItems =
      L"\"items\":[{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":1},"
      L"{\"type\":\"pictureFromMemory\",\"pictureNumber\":1},{\"type\":\"pixels\",\"pixels\":\"AA==\",\"width\":8}],"
      L"\"taxes\":[{\"type\":\"vat20\",\"sum\":1}],\"payments\":[{\"type\":\"cash\",\"sum\":1}]";
  // The extra text is put before the items, so it has to be empty or end with a comma.
  const struct {
    const char* failing;
    int error;
    const wchar_t* extra;
    int want;
  } kCases[] = {
      {"openReceipt", LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT, L"", LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT},
      {"registration", LIBPLIX_ERROR_INVALID_MODE, L"", LIBPLIX_ERROR_INVALID_MODE},
      {"printPictureByNumber", LIBPLIX_ERROR_NO_PAPER, L"", LIBPLIX_ERROR_NO_PAPER},
      // The lenient flag skips a failing picture but not failing pixels.
      {"printPixelBuffer", LIBPLIX_ERROR_NO_PAPER, L"\"ignoreNonFiscalPrintErrors\":true,", LIBPLIX_ERROR_NO_PAPER},
      {"receiptTotal", LIBPLIX_ERROR_INVALID_MODE, L"", LIBPLIX_ERROR_INVALID_MODE},
      {"receiptTax", LIBPLIX_ERROR_INVALID_MODE, L"", LIBPLIX_ERROR_INVALID_MODE},
      {"payment", LIBPLIX_ERROR_INVALID_MODE, L"", LIBPLIX_ERROR_INVALID_MODE},
      {"closeReceipt", LIBPLIX_ERROR_NO_PAPER, L"", LIBPLIX_ERROR_NO_PAPER},
      {"closeReceipt", LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT, L"", LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.failing);
    // Drops the failure scripted by the previous case, but the fixture's defaults go with it, so
    // both are scripted again before the task runs.
    answers.clear();
    withoutTemplates();
    ffd(LIBPLIX_FFD_1_2);
    // Decides the two closeReceipt cases: after a failed closing the task asks whether the
    // document was closed after all, and a yes would turn the failure into success.
    answers["checkDocumentClosed"] = {outputs({flag(LIBPLIX_PARAM_DOCUMENT_CLOSED, false)})};
    // Covers a failing openReceipt as well: the receipt is cancelled even when opening it answered
    // an error.
    answers[c.failing] = {failure(c.error)};
    device.recorder.clear();
    const std::wstring answer = runTask(L"{\"type\":\"sellReturn\"," + std::wstring(c.extra) + kItems + L"}");
    EXPECT_EQ(answer.substr(0, answer.find(L':')), std::to_wstring(c.want)) << answer;
    // Checks the cancel on its own, apart from the code, since an answer with the right error
    // could still leave the receipt open.
    EXPECT_EQ(cancelledAfterOpening(), c.want != 0);
    if (c.want != 0) {
      // The cancel has to be followed by switching the automatic cliche back on, and nothing may
      // come after that. A failed task must not leave the register with that setting turned off.
      const Operations all = registerOperations();
      EXPECT_EQ(Operations(all.end() - 2, all.end()), (Operations{"cancelReceipt", "enableAutoCliche"}));
      // Index 1 is the second cancel, the one after opening. Unlike the first it carries no
      // inputs, so it does not ask for the marking table to be kept.
      EXPECT_EQ(inputsOf("cancelReceipt", 1), "");
    }
  }
}

// A throw inside the open receipt cancels it: a value the parameter setter
// refuses ends the task as a script failure, a combined print over its
// 631 bytes as a document fault.
TEST_F(ReceiptTasks, AThrowInsideTheReceiptCancelsIt) {
  // The barcode has 400 characters and the overlay text 300. Either alone is below 631, but
  // together they make 700, so only the combined print goes over the limit.
  const std::wstring longOverlay = L"{\"type\":\"barcode\",\"barcode\":\"" + std::wstring(400, L'q') +
                                   L"\",\"barcodeType\":\"QR\",\"overlay\":[" + L"{\"type\":\"text\",\"text\":\"" +
                                   std::wstring(300, L't') + L"\"}]}";
  // An empty want stands for any answer other than success, for failures whose exact text is not
  // fixed here. Both items get past the document check, so the fault only appears while the open
  // receipt is being filled.
  const struct {
    std::wstring item;
    bool templates;
    std::wstring want;
  } kCases[] = {
      {L"{\"type\":\"text\",\"text\":\"a\",\"storeInJournal\":{\"x\":1}}", false, L""},
      {longOverlay, true, L"501: Некорректное значение поля \"превышение\" (631 байт)"},
  };
  for (const auto& c : kCases) {
    answers.clear();
    ffd(LIBPLIX_FFD_1_2);
    // The answers were just cleared, so leaving this call out is what makes templates available.
    // The overlay case needs them to reach the combined print.
    if (!c.templates) withoutTemplates();
    device.recorder.clear();
    const std::wstring answer = runTask(sell(L"\"items\":[" + c.item + L"],\"payments\":[]"));
    if (c.want.empty())
      EXPECT_NE(answer.substr(0, 2), L"0:") << answer;
    else
      EXPECT_EQ(answer, c.want);
    EXPECT_TRUE(cancelledAfterOpening()) << answer;
    // After the throw the closing step must not be reached, otherwise a half-filled receipt could
    // be completed as a valid one.
    EXPECT_EQ(count("closeReceipt"), 0u);
  }
}

TEST_F(ReceiptTasks, CancelAfterMarkingCheckInProgressKeepsTheTable) {
  // The registration fails before the payments matter, so the empty payments in the document do
  // not cause a shortage here.
  answers["registration"] = {failure(LIBPLIX_ERROR_CHEKING_MARK_IN_PROGRESS)};
  const std::wstring answer = runTask(sell(std::wstring(kOnePosition) + L",\"payments\":[]"));
  EXPECT_EQ(answer.substr(0, 4), L"423:") << answer;
  // This failure is the exception to the plain cancel: the second cancel carries a 0 for clearing
  // the table, because a check of marking codes is still running and its table has to survive for
  // a later try.
  EXPECT_EQ(inputsOf("cancelReceipt", 1), sets({{LIBPLIX_PARAM_CLEAR_MARKING_TABLE, "0"}}));
}

TEST_F(ReceiptTasks, ClosingFailedButTheDocumentClosedIsSuccess) {
  answers["closeReceipt"] = {failure(LIBPLIX_ERROR_NO_PAPER)};
  // The same paper error as in the failure cases, but with the document reported as closed. The
  // register already holds the receipt, so the task goes on to the fiscal result and must not
  // cancel.
  answers["checkDocumentClosed"] = {outputs({flag(LIBPLIX_PARAM_DOCUMENT_CLOSED, true)})};
  const std::wstring answer =
      runTask(sell(std::wstring(kOnePosition) + L",\"payments\":[{\"type\":\"cash\",\"sum\":1}]"));
  EXPECT_EQ(answer.substr(0, 19), L"0: {\"fiscalParams\":") << answer;
  EXPECT_FALSE(cancelledAfterOpening());
}

TEST_F(ReceiptTasks, ElectronicReceiptIgnoresPreAndPostItems) {
  // Gives the register manual control of the cliche, without which the order at the end could not
  // expect disableAutoCliche.
  answers["readModelFlags"] = {outputs({flag(LIBPLIX_PARAM_CAP_MANUAL_CLICHE_CONTROL, true)})};
  const std::wstring extras =
      L"\"preItems\":[{\"type\":\"text\",\"text\":\"pre\"}],\"postItems\":[{\"type\":\"text\",\"text\":\"post\"}],"
      L"\"items\":[],\"payments\":[]";
  ASSERT_EQ(runTask(sell(L"\"electronically\":true," + extras)).substr(0, 2), L"0:");
  // The extra texts exist only on paper, so an electronic receipt drops both of them and still
  // succeeds.
  EXPECT_EQ(count("printText"), 0u);
  // Separates the two runs, so that the count of 2 below belongs to the paper receipt alone.
  device.recorder.clear();
  ASSERT_EQ(runTask(sell(extras)).substr(0, 2), L"0:");
  EXPECT_EQ(count("printText"), 2u);
  // Both texts are printed ahead of the receipt, the one from postItems too. The automatic cliche
  // is switched off after them and before opening.
  EXPECT_TRUE(calledInOrder({"printText", "printText", "disableAutoCliche", "openReceipt"}));
}

TEST_F(ReceiptTasks, TextsAfterTheLastPositionAreDeferred) {
  // The defer parameter as it is written among the recorded inputs, together with its value of 10.
  const std::string deferred = std::to_string(LIBPLIX_PARAM_DEFER) + "=10";
  // With no position the mark rests on the first item.
  ASSERT_EQ(
      runTask(
          sell(L"\"items\":[{\"type\":\"text\",\"text\":\"a\"},{\"type\":\"text\",\"text\":\"b\"}],\"payments\":[]"))
          .substr(0, 2),
      L"0:");
  // The first text counts as the mark and prints at once; the second stands after it and is
  // deferred, as the first of its inputs.
  EXPECT_EQ(inputsOf("printText", 0).find(deferred), std::string::npos);
  EXPECT_EQ(inputsOf("printText", 1).find(deferred), 0u);
}

// Adds a register that can check marking codes. The local check answers 3 throughout, and a test
// then chooses the server's word, which decides between acceptance and refusal.
class MarkedReceipt : public ReceiptTasks {
 protected:
  void SetUp() override {
    ReceiptTasks::SetUp();
    answers["beginMarkingCodeValidation"] = {outputs({integer(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_RESULT, 3)})};
  }
  // Gives the same word to the status query and to the acceptance, so the two cannot contradict
  // each other. The result is ready from the first query, so the task has nothing to wait for. The
  // tests use 15 for an accepted code and 3 for a refused one.
  void serverAnswers(unsigned word) {
    answers["getMarkingCodeValidationStatus"] = {
        outputs({flag(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY, true),
                 integer(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT, word),
                 integer(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR, 0)})};
    answers["acceptMarkingCode"] = {outputs({integer(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT, word)})};
  }
  // A complete task, unlike the bodies passed to sell, so it goes to runTask directly. Without
  // validateMarkingCodes the task would not be asked to check the code.
  static constexpr const wchar_t* kMarked =
      L"{\"type\":\"sell\",\"validateMarkingCodes\":true,\"items\":[{\"type\":\"position\",\"price\":1,\"quantity\":1,"
      L"\"amount\":1,\"imcParams\":{\"imc\":\"QUJD\",\"itemEstimatedStatus\":\"itemPieceSold\"}}],"
      L"\"salesNotice\":{\"timeZone\":2},\"payments\":[{\"type\":\"cash\",\"sum\":1}]}";
};

TEST_F(MarkedReceipt, AcceptedCodesGoIntoThePositionAndTheAnswer) {
  serverAnswers(15);
  const std::wstring answer = runTask(kMarked);
  EXPECT_EQ(answer.substr(0, 2), L"0:") << answer;
  EXPECT_NE(answer.find(L"\"validateMarks\":["), std::wstring::npos) << answer;
  // The check comes before opening, so a refused code costs no receipt. The sales notice is
  // written inside the receipt, after the position and before the closing.
  EXPECT_TRUE(
      calledInOrder({"beginMarkingCodeValidation", "openReceipt", "registration", "writeSalesNotice", "closeReceipt"}));
  const std::string registered = inputsOf("registration");
  // The word accepted before opening has to reach the position; registering it without the result
  // would lose the outcome of the check.
  EXPECT_NE(registered.find(std::to_string(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT) + "=15"),
            std::string::npos)
      << registered;
  EXPECT_EQ(inputsOf("writeSalesNotice"), sets({{1011, "2"}}));
}

TEST_F(MarkedReceipt, ARejectedCodeOpensNoReceiptAndFails) {
  serverAnswers(3);
  const std::wstring answer = runTask(kMarked);
  EXPECT_EQ(answer.substr(0, 4), L"409:") << answer;
  // The refusal is final before the receipt is opened, so there is no open receipt to undo.
  EXPECT_EQ(count("openReceipt"), 0u);
  // The clean-up goes from the inside out: the running check is cancelled, the collected results
  // are cleared, and then the receipt is cancelled, though none was opened.
  EXPECT_TRUE(calledInOrder({"cancelMarkingCodeValidation", "clearMarkingCodeValidationResult", "cancelReceipt"}));
}

TEST_F(ReceiptTasks, SizeEstimateIsLogged) {
  // With both tags refused the register's own data is unknown, yet the estimate is still logged
  // and the check still accepts the document.
  answers[tag(1009)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  answers[tag(1187)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  // The capture has to exist before the check runs, because the estimate is written to the log
  // during the check and does not appear in the result.
  LogTest::LogCapture log;
  EXPECT_EQ(handle.validate(sell(std::wstring(kOnePosition) + L",\"payments\":[{\"type\":\"cash\",\"sum\":1}]")), 0);
  EXPECT_TRUE(log.contains(L"Размер js задания + Δ ~229", "FiscalPrinter"));
  // A known address and place count their length and 4 more.
  answers[tag(1009)] = {outputs({text(LIBPLIX_PARAM_TAG_NAME, L"1234")})};
  // The document is the same as before, so the change from 229 to 234 comes only from the tag that
  // the register now answers.
  EXPECT_EQ(handle.validate(sell(std::wstring(kOnePosition) + L",\"payments\":[{\"type\":\"cash\",\"sum\":1}]")), 0);
  EXPECT_TRUE(log.contains(L"Размер js задания + Δ ~234", "FiscalPrinter"));
}

TEST_F(ReceiptTasks, SizeCheckRunsVirtuallyAndAnswersTheSize) {
  // The sizes are outputs of the payment call, so the estimate needs the payments to be sent, even
  // though no receipt is really made.
  answers["payment"] = {
      outputs({integer(LIBPLIX_PARAM_RECEIPT_SIZE, 321), integer(LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE, 1)})};
  const std::wstring answer = runTask(sell(
      L"\"checkSize\":true,\"operator\":{\"name\":\"Ann\"},\"internet\":true,"
      L"\"items\":[{\"type\":\"text\",\"text\":\"a\"},{\"type\":\"position\",\"price\":1,\"quantity\":1,\"amount\":1}],"
      L"\"payments\":[{\"type\":\"cash\",\"sum\":1}],"
      L"\"paymentsAddInfo\":[{\"sum\":1,\"paymentMethod\":2,\"electronicallyId\":\"e\"},{\"sum\":2,\"paymentMethod\":2,"
      L"\"electronicallyId\":\"f\",\"electronicallyAddInfo\":\"g\"}]"));
  // The answer holds only the two sizes, with no fiscal parameters, since no document results from
  // this run.
  EXPECT_EQ(answer, L"0: {\"receiptPercentageSize\":1,\"receiptSize\":321}");
  // The sequence is shorter than that of a real sale: no cancel, no text, no total and no closing.
  // Since closeReceipt never comes, the helper returns the whole record here.
  EXPECT_EQ(documentOperations(), (Operations{"queryFNData", "queryFNData", "queryFNData", "queryFNData", "queryFNData",
                                              "operatorLogin", "openReceipt", "registration", "payment", "payment"}));
  // The extra input that marks a call as virtual. If it were missing from the login, the opening
  // or a payment, that step would take effect on the register.
  const std::string virtually = std::to_string(LIBPLIX_PARAM_MODE) + "=1";
  EXPECT_EQ(inputsOf("operatorLogin"), sets({{1021, "Ann"}}) + " " + virtually);
  // The document sets internet, but the virtual opening carries just the receipt type and the
  // mode.
  EXPECT_EQ(inputsOf("openReceipt"), sets({{LIBPLIX_PARAM_RECEIPT_TYPE, "1"}}) + " " + virtually);
  // The second payment call belongs to the last entry of paymentsAddInfo: its own payment type,
  // the sum of 2 and the identifiers "f" and "g".
  EXPECT_EQ(inputsOf("payment", 1), sets({{LIBPLIX_PARAM_PAYMENT_TYPE, std::to_string(LIBPLIX_PT_ADD_INFO)},
                                          {LIBPLIX_PARAM_PAYMENT_SUM, "2"},
                                          {LIBPLIX_PARAM_ELECTRONICALLY_PAYMENT_METHOD, "2"},
                                          {LIBPLIX_PARAM_ELECTRONICALLY_ID, "f"},
                                          {LIBPLIX_PARAM_ELECTRONICALLY_ADD_INFO, "g"}}) +
                                        " " + virtually);
  // A virtual run neither cancels nor closes, so a receipt already open on the register is left as
  // it was.
  EXPECT_EQ(count("cancelReceipt"), 0u);
  EXPECT_EQ(count("closeReceipt"), 0u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
