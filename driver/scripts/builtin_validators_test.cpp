// The checks with which every built-in task refuses a bad field: what counts
// as missing, the expected-type texts, the paths of nested faults and the
// composite checks of the shared document elements.
#include <string>

#include <gtest/gtest.h>

#include "driver/scripts/script_engine_test_support.h"

namespace Plix10::Scripts {
namespace {

using Testing::ScriptContextTest;

// Each row runs one script through the real validateTask and comes back as one short text, so a
// whole answer, path and expected type included, is compared at once. The first check of a test
// makes the context and its later checks use the same one.
class ValidatorsModule : public ScriptContextTest {
 public:
  // "ok", the 501 text of the field fault, or the name of another throw.
  std::wstring check(const std::wstring& statement) {
    // Not made anew for each statement: the rows of a table run one after another in one context,
    // so whatever a statement leaves in shared script objects is there for the next row.
    if (!context_) context_ = make();
    // The statement becomes the body of the function given to validateTask, so a row may hold
    // several statements with semicolons between them. Only the first fault comes back, since a
    // throw ends the body. The text ends in a bare return, so exec has to run it as a function
    // body.
    return exec(*context_,
                L"var v = require('plix10_validators'), u = require('plix10_utils');"
                L"var r = v.validateTask(function () {" +
                    statement +
                    L"; });"
                    L"return r.isError ? r.error + ' ' + r.errorDescription : 'ok';");
  }

 private:
  // Null until the first check. As a member of the derived class it is destroyed before anything
  // the base fixture holds.
  std::unique_ptr<Context> context_;
};

// One table row. Both members point to literals, so nothing is owned or copied, and the comparison
// with the wide string goes by content, not by pointer.
struct Case {
  const wchar_t* statement;
  const wchar_t* want;
};

// A wrong row does not stop the table: EXPECT_EQ goes on to the next one and prints the statement,
// which is the only thing that tells the rows apart in a failure.
void expectAll(ValidatorsModule& test, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(test.check(c.statement), c.want) << c.statement;
}

// The three texts are glued together from adjacent literals at compile time, so each argument must
// itself be a wide literal; a variable would not compile. NOT_FOUND(L"x") gives 501 Поле "x"
// отсутствует.
#define NOT_FOUND(path) L"501 Поле \"" path L"\" отсутствует"
// The type is the whole list of accepted types as the fault prints it, joined with bars, for
// example string|number|undefined for an optional field of two types.
#define WRONG_TYPE(path, type) L"501 Поле \"" path L"\" имеет неверный тип (ожидается \"" type L"\")"
// The value stands in the brackets without quotes: path exciseSum with value -0.01 ends in
// "exciseSum" (-0.01). It need not be the field's own value; some checks put a reason there, such
// as not-base64-string.
#define BAD_VALUE(path, value) L"501 Некорректное значение поля \"" path L"\" (" value L")"

// Missing means undefined, null or an object without keys; an empty text, 0, false and an empty
// array are present. Absence is told before the type, so mustArray answers "missing" for {} but
// "wrong type" for the text '[]'. The OrMissing checks let a missing value pass and add |undefined
// to the expected type.
TEST_F(ValidatorsModule, FieldChecksMissingTypesAndValues) {
  // Some rows hold less obvious rules. An array passes as an object, but a plain array is no byte
  // array. An empty text passes a dictionary check even when the dictionary is empty. The callback
  // that throws 'called' proves that a missing optional object never reaches its validator, as the
  // answer would otherwise not be ok.
  expectAll(
      *this,
      {
          {L"v.mustString('', 'x')", L"ok"},
          {L"v.mustString(null, 'x')", NOT_FOUND(L"x")},
          {L"v.mustString({}, 'x')", NOT_FOUND(L"x")},
          {L"v.mustString(undefined, 'x')", NOT_FOUND(L"x")},
          {L"v.mustString(5, 'x')", WRONG_TYPE(L"x", L"string")},
          {L"v.mustNumber(0, 'x'); v.mustBoolean(false, 'y'); v.mustArray([], 'z'); v.mustValue('', 'w')", L"ok"},
          {L"v.mustNumber('1', 'fiscalDocumentNumber')", WRONG_TYPE(L"fiscalDocumentNumber", L"number")},
          {L"v.mustStringOrMissing(5, 'x')", WRONG_TYPE(L"x", L"string|undefined")},
          {L"v.mustStringOrMissing(null, 'x'); v.mustStringOrMissing({}, 'x')", L"ok"},
          {L"v.mustTypes(true, 'x', ['string', 'number'])", WRONG_TYPE(L"x", L"string|number")},
          {L"v.mustTypesOrMissing(true, 'x', ['string', 'number'])", WRONG_TYPE(L"x", L"string|number|undefined")},
          {L"v.mustObject([1, 2], 'x')", L"ok"},
          {L"v.mustArray({}, 'x')", NOT_FOUND(L"x")},
          {L"v.mustArray('[]', 'x')", WRONG_TYPE(L"x", L"array")},
          {L"v.mustArrayOrMissing(1, 'x')", WRONG_TYPE(L"x", L"array|undefined")},
          {L"v.mustByteArray([1], 'x')", WRONG_TYPE(L"x", L"array")},
          {L"v.mustByteArray(new Uint8Array(2), 'x')", L"ok"},
          {L"v.mustStringOrMissingValues('', 'alignment', ['left'])", L"ok"},
          {L"v.mustStringOrMissingValues('right', 'alignment', ['left'])", BAD_VALUE(L"alignment", L"right")},
          {L"v.mustStringValues(undefined, 'alignment', ['left'])", NOT_FOUND(L"alignment")},
          {L"v.mustDictValue(7, 'imcType', u.MARKING_CODE_TYPES_1_2); v.mustDictValue('', 'imcType', {})", L"ok"},
          {L"v.mustDictValue('xyz', 'imcType', u.MARKING_CODE_TYPES_1_2)", BAD_VALUE(L"imcType", L"xyz")},
          {L"v.mustDictValueOrMissing(true, 'imcType', {})", WRONG_TYPE(L"imcType", L"string|number|undefined")},
          {L"v.mustObjectOrMissingValidator(undefined, 'x', function () { throw 'called'; })", L"ok"},
          {L"v.mustObjectValidator(5, 'x', function () {})", WRONG_TYPE(L"x", L"object")},
      });
  // Anything but the three field faults passes through validateTask.
  const std::wstring thrown = check(L"v.mustObjectValidator({a: 1}, 'x', function () { throw new TypeError('t'); })");
  // Only the start is compared, because the script error goes on after the line break with text
  // this test does not fix. The object has a key so that it does not count as missing and the
  // callback runs.
  EXPECT_EQ(thrown.rfind(L"error 503: Ошибка выполнения скрипта: TypeError: t\n", 0), 0u) << thrown;
}

// Each level puts its own name before the path of the fault below it, and list elements add their
// index from 0. For phones ['1', 2] the first element passes and the second fails, which gives
// supplierInfo.phones[1].
TEST_F(ValidatorsModule, NestedFaultsCarryTheirWholePath) {
  // A check called on its own has no outer name: validateBarcodeItem reports overlay[0].font,
  // while the same kind of item inside a list starts with preItems[0]. An item of an unknown type
  // passes with whatever fields it has, but a known type must bring its required ones. An empty
  // object in place of the list counts as a missing list.
  expectAll(*this,
            {
                {L"v.validateSupplierInfo({phones: ['1', 2]})", WRONG_TYPE(L"supplierInfo.phones[1]", L"string")},
                {L"v.validateSupplierInfo({phones: [null]})", NOT_FOUND(L"supplierInfo.phones[0]")},
                {L"v.validateAgentInfo({agents: ['attorney', 'agent']})", BAD_VALUE(L"agentInfo.agents[1]", L"agent")},
                {L"v.validateAgentInfo({payingAgent: {phones: [1]}})",
                 WRONG_TYPE(L"agentInfo.payingAgent.phones[0]", L"string")},
                {L"v.validateAgentInfo({moneyTransferOperator: {vatin: 1}})",
                 WRONG_TYPE(L"agentInfo.moneyTransferOperator.vatin", L"string|undefined")},
                {L"v.validateSalesNotice({userAttribute: {name: 1}})",
                 WRONG_TYPE(L"salesNotice.userAttribute.name", L"string|undefined")},
                {L"v.validatePreItems([{type: 'text'}, {type: 'text', alignment: 'middle'}])",
                 BAD_VALUE(L"preItems[1].alignment", L"middle")},
                {L"v.validatePostItems([{text: 'x'}])", NOT_FOUND(L"postItems[0].type")},
                {L"v.validatePreItems([{type: 'pixels', pixels: '%%%', width: 1}])",
                 BAD_VALUE(L"preItems[0].pixels", L"not-base64-string")},
                {L"v.validatePreItems([{type: 'pictureFromMemory'}])", NOT_FOUND(L"preItems[0].pictureNumber")},
                {L"v.validatePreItems([{type: 'barcode', barcode: '1', barcodeType: 'QR128'}])",
                 BAD_VALUE(L"preItems[0].barcodeType", L"QR128")},
                {L"v.validateBarcodeItem({barcode: '1', barcodeType: 'QR', overlay: [{type: 'text', font: 'x'}]})",
                 WRONG_TYPE(L"overlay[0].font", L"number|undefined")},
                {L"v.validatePreItems([{type: 'somethingNew', whatever: 1}])", L"ok"},
                {L"v.validatePreItems({})", NOT_FOUND(L"preItems")},
            });
}

// Joining an array of n empty elements gives n - 1 separators, so new Array(402).join('a') is a
// text of 401 characters, the first length refused, and new Array(401) gives the 400 that still
// pass.
TEST_F(ValidatorsModule, TheCombinedTextAndQrPrint) {
  // The limit of 400 holds for the barcode and for each overlay text alike. In the two-element
  // overlay the first text is good, so the index 1 shows that the check went on past it. Flags are
  // not converted: doubleWidth 1 is refused where a boolean is expected.
  expectAll(*this,
            {
                {L"v.validateQr1006Item({barcode: new Array(402).join('a'), barcodeType: 'QR'})",
                 BAD_VALUE(L"barcode", L"длина > 400 символов")},
                {L"v.validateQr1006Item({barcode: new Array(401).join('a'), barcodeType: 'QR'})", L"ok"},
                {L"v.validateQr1006Item({barcode: 'a', barcodeType: 'QR', alignment: 'center'})",
                 BAD_VALUE(L"alignment", L"center")},
                {L"v.validateQr1006Item({barcode: 'a', barcodeType: 'EAN13'})", BAD_VALUE(L"barcodeType", L"EAN13")},
                {L"v.validateBarcode1006Item({barcode: 'a', barcodeType: 'QR'})", NOT_FOUND(L"overlay")},
                {L"v.validateBarcode1006Item({barcode: 'a', barcodeType: 'QR', overlay: [{type: 'text', text: 'x'}, "
                 L"{type: 'text', text: new Array(402).join('b')}]})",
                 BAD_VALUE(L"overlay[1].text", L"длина > 400 символов")},
                // A text of the template without its text could not be printed.
                {L"v.validateBarcode1006Item({barcode: 'a', barcodeType: 'QR', overlay: [{type: 'text'}]})",
                 NOT_FOUND(L"overlay[0].text")},
                {L"v.validateBarcode1006Item({barcode: 'a', barcodeType: 'QR', overlay: [{type: 'text', text: 'x', "
                 L"doubleWidth: 1}]})",
                 WRONG_TYPE(L"overlay[0].doubleWidth", L"boolean|undefined")},
            });
}

// A position that passes by itself, so a fault in a row can only come from the added fields. The
// extra text follows the amount directly and must therefore start with its own comma: L",
// exciseSum: 0" ends the object as amount: 10, exciseSum: 0.
#define POSITION(extra) L"v.validatePositionItem({name: 'Товар', price: 10, quantity: 1, amount: 10" extra L"})"

// Price and quantity do not stand in for the amount, which must be given. The lower bound of
// exciseSum is 0 itself: 0 passes and -0.01 does not. Product codes come either as the codes array
// or as named tags; both together are a collision, even when each would pass alone.
TEST_F(ValidatorsModule, ReceiptPositions) {
  // Paths differ by list: phones and codes name the index of the bad element, but industryInfo and
  // customParameters give only the field, so the second entry's bad date is reported as
  // industryInfo.date. A numeric text with a leading space, ' 33', is accepted as paymentObject.
  expectAll(
      *this,
      {
          {POSITION(L""), L"ok"},
          {L"v.validatePositionItem({price: 10, quantity: 1})", NOT_FOUND(L"amount")},
          {POSITION(L", measurementUnit: true"), WRONG_TYPE(L"measurementUnit", L"number|string|undefined")},
          {POSITION(L", paymentMethod: 'fullPayment', paymentObject: ' 33'"), L"ok"},
          {POSITION(L", paymentMethod: 'full'"), BAD_VALUE(L"paymentMethod", L"full")},
          {POSITION(L", paymentObject: 'goods'"), BAD_VALUE(L"paymentObject", L"goods")},
          {POSITION(L", nomenclatureCode: {type: 'shoes', serial: 1}"),
           WRONG_TYPE(L"nomenclatureCode.serial", L"string")},
          {POSITION(L", nomenclatureCode: {type: 'hats', serial: '1'}"), BAD_VALUE(L"nomenclatureCode.type", L"hats")},
          {POSITION(L", nomenclatureCode: 'RGF0YQ=='"), L"ok"},
          // Texts that are decoded from Base64 once the receipt is open are
          // refused before it opens.
          {POSITION(L", nomenclatureCode: 'не base64'"), BAD_VALUE(L"nomenclatureCode", L"not-base64-string")},
          {POSITION(L", markingCode: {mark: '%%%'}"), BAD_VALUE(L"markingCode.mark", L"not-base64-string")},
          {POSITION(L", markingCode: {type: 'egais20'}"), NOT_FOUND(L"markingCode.mark")},
          {POSITION(L", markingCode: {mark: 'RGF0YQ==', type: 'egais40'}"), BAD_VALUE(L"markingCode.type", L"egais40")},
          {POSITION(L", imcParams: {imc: 'x', imcType: 'imcShort', imcBarcode: '@'}"),
           BAD_VALUE(L"imcParams.imcBarcode", L"not-base64-string")},
          {POSITION(L", imcParams: {imc: 'x', itemInfoCheckResult: {imcCheckFlag: true}}"),
           NOT_FOUND(L"imcParams.itemInfoCheckResult.imcCheckResult")},
          {POSITION(L", imcParams: {imc: 'x', itemEstimatedStatus: 'sold'}"),
           BAD_VALUE(L"imcParams.itemEstimatedStatus", L"sold")},
          {POSITION(L", tax: {sum: 1}"), NOT_FOUND(L"tax.type")},
          {POSITION(L", tax: {type: 'vat21'}"), BAD_VALUE(L"tax.type", L"vat21")},
          {POSITION(L", supplierInfo: {phones: [7]}"), WRONG_TYPE(L"supplierInfo.phones[0]", L"string")},
          {POSITION(L", exciseSum: -0.01"), BAD_VALUE(L"exciseSum", L"-0.01")},
          {POSITION(L", exciseSum: 0"), L"ok"},
          {POSITION(L", industryInfo: [{fois: '030'}, {date: '2021-5-03'}]"),
           BAD_VALUE(L"industryInfo.date", L"2021-5-03")},
          {POSITION(L", productCodes: {ean13: '1', codes: ['2']}"),
           BAD_VALUE(L"productCodes.codes[]", L"collision of array and tags")},
          {POSITION(L", productCodes: {codes: []}"), L"ok"},
          {POSITION(L", productCodes: {short: '1'}"), L"ok"},
          {POSITION(L", productCodes: {codes: [1]}"), WRONG_TYPE(L"productCodes.codes[0]", L"string")},
          {POSITION(L", customParameters: [{id: 1, value: 'a'}, {id: 2}]"), NOT_FOUND(L"customParameters.value")},
          {POSITION(L", positionForm: 'onlyPrint'"), L"ok"},
          {POSITION(L", positionForm: 'screen'"), BAD_VALUE(L"positionForm", L"screen")},
      });
}

// A position of only the common fields is told in one pass over its fields;
// every answer stays what the whole check in its order gives, for values
// next to the common ones too.
TEST_F(ValidatorsModule, PositionsOfCommonFieldsAnswerAsTheWholeCheck) {
  // The names toString and constructor are inherited by ordinary script objects, so a lookup that
  // does not ask for own keys would accept them as values. Rows with two faults fix the order:
  // name is told before price, department before piece, exciseSum before ucUserParam4. An empty
  // tax object counts as missing and passes, while an empty array is present and lacks its type.
  expectAll(
      *this,
      {
          {POSITION(L", tax: {type: 'vat20', sum: 1.5}, paymentMethod: 'fullPayment', paymentObject: 'commodity', "
                    L"department: 2, piece: true, measurementUnit: 'kg', infoDiscountAmount: 0, exciseSum: 0, "
                    L"countryCode: '643', customsDeclaration: 'd', additionalAttribute: 'a', "
                    L"additionalAttributePrint: false, ucUserParam3: 3, ucUserParam6: 6, positionForm: 2"),
           L"ok"},
          {POSITION(L", tax: {type: 20}, positionForm: '', somethingNew: [1]"), L"ok"},
          {POSITION(L", tax: {}"), L"ok"},
          {POSITION(L", tax: null, name: null, department: {}"), L"ok"},
          {L"v.validatePositionItem({price: 10, quantity: 1, amount: '10'})", WRONG_TYPE(L"amount", L"number")},
          {L"v.validatePositionItem({name: 1, price: '10', quantity: 1, amount: 10})",
           WRONG_TYPE(L"name", L"string|undefined")},
          {POSITION(L", tax: []"), NOT_FOUND(L"tax.type")},
          {POSITION(L", tax: 20"), WRONG_TYPE(L"tax", L"object|undefined")},
          {POSITION(L", tax: {type: 'vat20', sum: '1'}"), WRONG_TYPE(L"tax.sum", L"number|undefined")},
          {POSITION(L", tax: {type: 'toString'}"), BAD_VALUE(L"tax.type", L"toString")},
          {POSITION(L", paymentMethod: 'toString'"), BAD_VALUE(L"paymentMethod", L"toString")},
          {POSITION(L", positionForm: 'constructor'"), BAD_VALUE(L"positionForm", L"constructor")},
          {POSITION(L", department: '1', piece: 'yes'"), WRONG_TYPE(L"department", L"number|undefined")},
          {POSITION(L", piece: 'yes'"), WRONG_TYPE(L"piece", L"boolean|undefined")},
          {POSITION(L", exciseSum: -1, ucUserParam4: 'x'"), BAD_VALUE(L"exciseSum", L"-1")},
          {POSITION(L", measurementUnit: null, ucUserParam4: 'x'"), WRONG_TYPE(L"ucUserParam4", L"number|undefined")},
      });
}

// The check changes the item it is given: 2021.05.03 with dots becomes 03.05.2021, while the form
// with slashes is accepted and left as it is.
TEST_F(ValidatorsModule, IndustryDatesAreTurnedRoundInTheTask) {
  // The check helper returns only ok or a fault text, so the script throws a field fault of its
  // own to carry both dates out. The item is kept in a variable so that it can be read after the
  // validation, and the throw is reached only when that passes.
  const std::wstring body =
      L"var item = {price: 1, quantity: 1, amount: 1, industryInfo: [{date: '2021.05.03'}, {date: '2021/05/03'}]};"
      L"v.validatePositionItem(item); throw new v.InvalidJsonValueError('dates', item.industryInfo[0].date + ' ' + "
      L"item.industryInfo[1].date)";
  // A refusal by the validator itself would name another path than dates and fail here too.
  EXPECT_EQ(check(body), BAD_VALUE(L"dates", L"03.05.2021 2021/05/03"));
}

}  // namespace
}  // namespace Plix10::Scripts
