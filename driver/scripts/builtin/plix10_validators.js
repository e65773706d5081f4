// Проверки JSON-заданий до обращения к ККТ: поля, общие элементы документов
// и позиции чека. Ошибка проверки — объект с путём к полю; скрипт задания
// превращает его в результат с кодом 501.
var utils = require('plix10_utils');
var makeDotPath = utils.makeDotPath;

function InvalidJsonValueError(path, value) {
    this.name = 'InvalidJsonValueError';
    this.path = path;
    this.value = value;
}

function InvalidJsonTypeError(path, expectedType) {
    this.name = 'InvalidJsonTypeError';
    this.path = path;
    this.expectedType = expectedType;
}

function JsonValueNotFoundError(path) {
    this.name = 'JsonValueNotFoundError';
    this.path = path;
}

function JsonSizeTooBig(value) {
    this.name = 'JsonSizeTooBig';
    this.value = value;
}

exports.InvalidJsonValueError = InvalidJsonValueError;
exports.InvalidJsonTypeError = InvalidJsonTypeError;
exports.JsonValueNotFoundError = JsonValueNotFoundError;
exports.JsonSizeTooBig = JsonSizeTooBig;

function isFieldError(e) {
    return e instanceof InvalidJsonValueError || e instanceof InvalidJsonTypeError || e instanceof JsonValueNotFoundError;
}

// Пустой объект считается отсутствующим; пустые массив и строка, false и 0 — нет.
function isMissing(field) {
    if (field === void 0 || field === null) return true;
    if (typeof field !== 'object' || Array.isArray(field) || field instanceof Uint8Array) return false;
    return Object.keys(field).length === 0;
}
exports.isMissing = isMissing;

// Ошибка поля из вложенной проверки получает путь внешнего поля спереди.
function prefixed(e, prefix) {
    if (e instanceof InvalidJsonValueError) return new InvalidJsonValueError(makeDotPath(prefix, e.path), e.value);
    if (e instanceof InvalidJsonTypeError) return new InvalidJsonTypeError(makeDotPath(prefix, e.path), e.expectedType);
    if (e instanceof JsonValueNotFoundError) return new JsonValueNotFoundError(makeDotPath(prefix, e.path));
    return e;
}

function withPrefix(prefix, check, argument) {
    try {
        return check(argument);
    } catch (e) {
        throw prefixed(e, prefix);
    }
}
exports.withPrefix = withPrefix;

// То же для элемента массива, путь "name[i]": текст пути собирается только
// для ошибки, а не для каждого элемента каждой проверки.
function withIndexPrefix(name, index, check, argument) {
    try {
        return check(argument);
    } catch (e) {
        throw prefixed(e, name + '[' + index + ']');
    }
}
exports.withIndexPrefix = withIndexPrefix;

// При `accepted` равном null тип поля в JSON должен быть одним из `types`.
function checkType(field, name, accepted, types, optional) {
    if (isMissing(field)) {
        if (optional) return field;
        throw new JsonValueNotFoundError(name);
    }
    if (accepted ? !accepted(field) : types.indexOf(typeof field) < 0)
        throw new InvalidJsonTypeError(name, (optional ? types.concat(['undefined']) : types).join('|'));
    return field;
}

exports.mustValue = function (field, name) {
    if (isMissing(field)) throw new JsonValueNotFoundError(name);
    return field;
};
exports.mustTypes = function (field, name, types) {
    return checkType(field, name, null, types, false);
};
exports.mustTypesOrMissing = function (field, name, types) {
    return checkType(field, name, null, types, true);
};

// Проверки типа написаны по одной, без общей фабрики: движок ищет
// захваченные замыканием имена (как и глобальные, в том числе undefined) по
// цепочке областей на каждом обращении, а чек с тысячами позиций проверяет
// десятки полей каждой. Отсутствующим бывает только объект (пустой), так что
// значение своего типа, как и отсутствующее необязательное, проходит сразу.
var NUMBER = ['number'];
var BOOLEAN = ['boolean'];
var STRING = ['string'];
var OBJECT = ['object'];

function mustNumber(field, name) {
    return typeof field === 'number' ? field : checkType(field, name, null, NUMBER, false);
}
function mustBoolean(field, name) {
    return typeof field === 'boolean' ? field : checkType(field, name, null, BOOLEAN, false);
}
function mustString(field, name) {
    return typeof field === 'string' ? field : checkType(field, name, null, STRING, false);
}
function mustObject(field, name) {
    return checkType(field, name, null, OBJECT, false);
}
function mustNumberOrMissing(field, name) {
    return typeof field === 'number' || field === void 0 ? field : checkType(field, name, null, NUMBER, true);
}
function mustBooleanOrMissing(field, name) {
    return typeof field === 'boolean' || field === void 0 ? field : checkType(field, name, null, BOOLEAN, true);
}
function mustStringOrMissing(field, name) {
    return typeof field === 'string' || field === void 0 ? field : checkType(field, name, null, STRING, true);
}
function mustObjectOrMissing(field, name) {
    return checkType(field, name, null, OBJECT, true);
}
exports.mustNumber = mustNumber;
exports.mustBoolean = mustBoolean;
exports.mustString = mustString;
exports.mustObject = mustObject;
exports.mustNumberOrMissing = mustNumberOrMissing;
exports.mustBooleanOrMissing = mustBooleanOrMissing;
exports.mustStringOrMissing = mustStringOrMissing;
exports.mustObjectOrMissing = mustObjectOrMissing;

var mustArray = exports.mustArray = function (field, name) {
    return checkType(field, name, Array.isArray, ['array'], false);
};
exports.mustByteArray = function (field, name) {
    return checkType(field, name, function (value) { return value instanceof Uint8Array; }, ['array'], false);
};
var mustArrayOrMissing = exports.mustArrayOrMissing = function (field, name) {
    return checkType(field, name, Array.isArray, ['array'], true);
};

var mustStringValues = exports.mustStringValues = function (field, name, values) {
    mustString(field, name);
    if (values.indexOf(field) < 0) throw new InvalidJsonValueError(name, field);
    return field;
};
var mustStringOrMissingValues = exports.mustStringOrMissingValues = function (field, name, values) {
    mustStringOrMissing(field, name);
    if (typeof field === 'string' && field !== '' && values.indexOf(field) < 0) throw new InvalidJsonValueError(name, field);
    return field;
};

var DICT_TYPES = ['string', 'number'];

function dictValue(field, name, values, optional) {
    if (typeof field !== 'number' && typeof field !== 'string') checkType(field, name, null, DICT_TYPES, optional);
    if (typeof field === 'string' && field !== '' && !Object.prototype.hasOwnProperty.call(values, field))
        throw new InvalidJsonValueError(name, field);
    return field;
}
var mustDictValue = exports.mustDictValue = function (field, name, values) {
    return dictValue(field, name, values, false);
};
var mustDictValueOrMissing = exports.mustDictValueOrMissing = function (field, name, values) {
    return dictValue(field, name, values, true);
};

var mustObjectValidator = exports.mustObjectValidator = function (field, name, check) {
    mustObject(field, name);
    check(field);
    return field;
};
// Пустоту объекта узнать дорого, поэтому она проверяется один раз.
var mustObjectOrMissingValidator = exports.mustObjectOrMissingValidator = function (field, name, check) {
    if (isMissing(field)) return field;
    if (typeof field !== 'object') mustObjectOrMissing(field, name);
    check(field);
    return field;
};

// Каждый элемент массива проверяется со своим путём "name[i]".
function eachElement(items, name, check) {
    if (!Array.isArray(items)) return;
    for (var i = 0; i < items.length; ++i) withIndexPrefix(name, i, check, items[i]);
}

function requiredStrings(items, name) {
    mustArrayOrMissing(items, name);
    eachElement(items, name, function (item) { mustString(item, ''); });
}

// Движок декодирует Base64 так же при печати и регистрации позиции.
function isBase64(text) {
    try {
        Duktape.dec('base64', text);
        return true;
    } catch (e) {
        return false;
    }
}

function mustBase64OrMissing(field, name) {
    mustStringOrMissing(field, name);
    if (typeof field === 'string' && !isBase64(field)) throw new InvalidJsonValueError(name, 'not-base64-string');
    return field;
}

var ALIGNMENTS = ['left', 'center', 'right'];
var WRAPS = ['none', 'chars', 'words'];
var BARCODE_TYPES = ['EAN8', 'EAN13', 'UPCA', 'UPCE', 'CODE39', 'CODE93', 'CODE128', 'CODABAR', 'ITF', 'ITF14',
    'GS1_128', 'PDF417', 'QR', 'CODE39_EXTENDED'];
var LONGEST_1006_TEXT = 400;
var TOO_LONG_1006 = 'длина > 400 символов';

function validateTextItem(item) {
    mustStringOrMissing(item.text, 'text');
    mustStringOrMissingValues(item.alignment, 'alignment', ALIGNMENTS);
    mustStringOrMissingValues(item.wrap, 'wrap', WRAPS);
    mustNumberOrMissing(item.font, 'font');
    mustBooleanOrMissing(item.doubleWidth, 'doubleWidth');
    mustBooleanOrMissing(item.doubleHeight, 'doubleHeight');
}

// Текст из полей своего вида прошёл бы validateTextItem, ничего не поменяв.
function isPlainTextItem(item) {
    return (item.text === void 0 || typeof item.text === 'string') &&
        (item.alignment === void 0 || (typeof item.alignment === 'string' && ALIGNMENTS.indexOf(item.alignment) >= 0)) &&
        (item.wrap === void 0 || (typeof item.wrap === 'string' && WRAPS.indexOf(item.wrap) >= 0)) &&
        (item.font === void 0 || typeof item.font === 'number') &&
        (item.doubleWidth === void 0 || typeof item.doubleWidth === 'boolean') &&
        (item.doubleHeight === void 0 || typeof item.doubleHeight === 'boolean');
}

function validatePictureFromMemoryItem(item) {
    mustNumber(item.pictureNumber, 'pictureNumber');
    mustStringOrMissingValues(item.alignment, 'alignment', ALIGNMENTS);
}

function validatePixelsItem(item) {
    mustString(item.pixels, 'pixels');
    mustBase64OrMissing(item.pixels, 'pixels');
    mustNumber(item.width, 'width');
    mustNumberOrMissing(item.scale, 'scale');
    mustStringOrMissingValues(item.alignment, 'alignment', ALIGNMENTS);
}

function validateBarcodeItem(item) {
    mustString(item.barcode, 'barcode');
    mustStringValues(item.barcodeType, 'barcodeType', BARCODE_TYPES);
    mustStringOrMissingValues(item.alignment, 'alignment', ALIGNMENTS);
    mustNumberOrMissing(item.scale, 'scale');
    mustNumberOrMissing(item.height, 'height');
    mustBooleanOrMissing(item.printText, 'printText');
    mustArrayOrMissing(item.overlay, 'overlay');
    eachElement(item.overlay, 'overlay', function (element) {
        mustString(element.type, 'type');
        if (element.type === 'text') validateTextItem(element);
    });
}

function validateQr1006Item(item) {
    mustString(item.barcode, 'barcode');
    mustStringValues(item.barcodeType, 'barcodeType', ['QR']);
    mustStringOrMissingValues(item.alignment, 'alignment', ['left', 'right']);
    mustNumberOrMissing(item.scale, 'scale');
    mustNumberOrMissing(item.height, 'height');
    mustBooleanOrMissing(item.printText, 'printText');
    if (item.barcode.length > LONGEST_1006_TEXT) throw new InvalidJsonValueError('barcode', TOO_LONG_1006);
}

// Текст без поля text шаблон напечатать не может: он отвергается сразу.
function validateText1006Item(item) {
    mustString(item.text, 'text');
    if (item.text.length > LONGEST_1006_TEXT) throw new InvalidJsonValueError('text', TOO_LONG_1006);
}

function validateBarcode1006Item(item) {
    validateQr1006Item(item);
    mustArray(item.overlay, 'overlay');
    eachElement(item.overlay, 'overlay', function (element) {
        mustString(element.type, 'type');
        if (element.type === 'text') validateText1006Item(element);
        mustStringOrMissing(element.alignment, 'alignment');
        mustNumberOrMissing(element.font, 'font');
        mustBooleanOrMissing(element.doubleWidth, 'doubleWidth');
        mustBooleanOrMissing(element.doubleHeight, 'doubleHeight');
    });
}

// Совмещённая печать текста и QR-кода (шаблон 1006) есть только у ККТ с шаблонами.
function isOverlayFor1006(overlay) {
    if (isMissing(overlay) || (typeof overlay === 'object' && Object.keys(overlay).length === 0)) return false;
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_SCRIPTS_INFO);
    return Plix.queryData() === 0;
}

function validatePrePostItems(items, name) {
    mustArray(items, name);
    eachElement(items, name, function (item) {
        mustString(item.type, 'type');
        switch (item.type) {
            case 'text':
                validateTextItem(item);
                break;
            case 'barcode':
                if (isOverlayFor1006(item.overlay)) validateBarcode1006Item(item);
                validateBarcodeItem(item);
                break;
            case 'pictureFromMemory':
                validatePictureFromMemoryItem(item);
                break;
            case 'pixels':
                validatePixelsItem(item);
                break;
        }
    });
}

function validateUserAttributeItem(item) {
    mustStringOrMissing(item.name, 'name');
    mustStringOrMissing(item.value, 'value');
    mustBooleanOrMissing(item.print, 'print');
}

function validateAdditionalAttributeItem(item) {
    mustString(item.value, 'value');
    mustBooleanOrMissing(item.print, 'print');
}

function validateAdditionalAttributeReport(item) {
    mustStringOrMissing(item.name, 'name');
    mustStringOrMissing(item.value, 'value');
}

function validateSalesNotice(item) {
    withPrefix('salesNotice', function () {
        mustObjectOrMissing(item.userAttribute, 'userAttribute');
        if (!isMissing(item.userAttribute)) {
            mustStringOrMissing(item.userAttribute.name, 'userAttribute.name');
            mustStringOrMissing(item.userAttribute.value, 'userAttribute.value');
        }
    });
}

function validateSupplierInfo(item) {
    withPrefix('supplierInfo', function () {
        mustStringOrMissing(item.name, 'name');
        mustStringOrMissing(item.vatin, 'vatin');
        mustBooleanOrMissing(item.supplierPrint, 'supplierPrint');
        mustBooleanOrMissing(item.supplierVatinPrint, 'supplierVatinPrint');
        requiredStrings(item.phones, 'phones');
    });
}

var AGENT_NAMES = Object.keys(utils.AGENT_TYPES);

function validateAgentInfo(item) {
    withPrefix('agentInfo', function () {
        mustArrayOrMissing(item.agents, 'agents');
        eachElement(item.agents, 'agents', function (agent) { mustStringValues(agent, '', AGENT_NAMES); });
        mustBooleanOrMissing(item.agentsPrint, 'agentsPrint');
        mustBooleanOrMissing(item.agentDataPrint, 'agentDataPrint');
        mustObjectOrMissingValidator(item.payingAgent, 'payingAgent', function (agent) {
            withPrefix('payingAgent', function () {
                mustStringOrMissing(agent.operation, 'operation');
                requiredStrings(agent.phones, 'phones');
            });
        });
        mustObjectOrMissingValidator(item.receivePaymentsOperator, 'receivePaymentsOperator', function (operator) {
            withPrefix('receivePaymentsOperator', function () { requiredStrings(operator.phones, 'phones'); });
        });
        mustObjectOrMissingValidator(item.moneyTransferOperator, 'moneyTransferOperator', function (operator) {
            withPrefix('moneyTransferOperator', function () {
                mustStringOrMissing(operator.name, 'name');
                mustStringOrMissing(operator.address, 'address');
                mustStringOrMissing(operator.vatin, 'vatin');
                requiredStrings(operator.phones, 'phones');
            });
        });
    });
}

// Признак расчёта: имя из таблицы или текст, начинающийся с целого числа.
var LEADING_DIGIT = /^\s*\d/;

function mustTableNameOrNumberText(field, name, values) {
    mustStringOrMissing(field, name);
    if (typeof field === 'string' && !Object.prototype.hasOwnProperty.call(values, field) && !LEADING_DIGIT.test(field))
        throw new InvalidJsonValueError(name, field);
}

var NOMENCLATURE_TYPES = ['furs', 'medicines', 'tobacco', 'shoes'];
var PRODUCT_CODE_NAMES = ['undefined', 'ean8', 'ean13', 'itf14', 'gs10', 'gs1m', 'short', 'furs', 'egais20', 'egais30',
    'f1', 'f2', 'f3', 'f4', 'f5', 'f6'];
var INDUSTRY_DATE = /^\d{4}[\s\S]\d{2}[\s\S]\d{2}$/;

function validateProductCodes(codes) {
    withPrefix('productCodes', function () {
        var named = false;
        for (var i = 0; i < PRODUCT_CODE_NAMES.length; ++i) {
            mustStringOrMissing(codes[PRODUCT_CODE_NAMES[i]], PRODUCT_CODE_NAMES[i]);
            if (!isMissing(codes[PRODUCT_CODE_NAMES[i]])) named = true;
        }
        requiredStrings(codes.codes, 'codes');
        // Коды передаются либо списком, либо по именам, но не так и так сразу.
        if (named === !isMissing(codes.codes)) throw new InvalidJsonValueError('codes[]', 'collision of array and tags');
    });
}

// Проверки вложенных объектов позиции создаются один раз: в чеке бывают
// тысячи позиций, а функция, созданная на каждую, живёт до полной сборки.
var MEASUREMENT_UNIT_TYPES = ['number', 'string'];
var NOMENCLATURE_CODE_TYPES = ['object', 'string'];

// Вложенный объект позиции: отсутствует или объект, поля которого
// проверяются с его путём спереди.
function checkNestedObject(field, name, check) {
    if (isMissing(field)) return;
    if (typeof field !== 'object') mustObjectOrMissing(field, name);
    withPrefix(name, check, field);
}

function checkNomenclatureCode(code) {
    mustStringValues(code.type, 'type', NOMENCLATURE_TYPES);
    mustStringOrMissing(code.gtin, 'gtin');
    mustString(code.serial, 'serial');
}

function checkMarkingCode(code) {
    mustString(code.mark, 'mark');
    mustBase64OrMissing(code.mark, 'mark');
    mustDictValueOrMissing(code.type, 'type', utils.MARKING_CODE_TYPES);
}

function checkItemInfoCheckResult(check) {
    mustBoolean(check.imcCheckFlag, 'imcCheckFlag');
    mustBoolean(check.imcCheckResult, 'imcCheckResult');
    mustBoolean(check.imcStatusInfo, 'imcStatusInfo');
    mustBoolean(check.imcEstimatedStatusCorrect, 'imcEstimatedStatusCorrect');
    mustBoolean(check.ecrStandAloneFlag, 'ecrStandAloneFlag');
}

function checkImcParams(params) {
    mustString(params.imc, 'imc');
    mustDictValueOrMissing(params.imcType, 'imcType', utils.MARKING_CODE_TYPES_1_2);
    mustStringOrMissing(params.itemFractionalAmount, 'itemFractionalAmount');
    mustDictValueOrMissing(params.itemEstimatedStatus, 'itemEstimatedStatus', utils.MARKING_ESTIMATED_STATUS);
    mustNumberOrMissing(params.imcModeProcessing, 'imcModeProcessing');
    mustBase64OrMissing(params.imcBarcode, 'imcBarcode');
    checkNestedObject(params.itemInfoCheckResult, 'itemInfoCheckResult', checkItemInfoCheckResult);
}

function checkTax(tax) {
    mustDictValue(tax.type, 'type', utils.TAX_TYPES);
    mustNumberOrMissing(tax.sum, 'sum');
}

// Обычная позиция — с одними частыми полями, каждое своего вида, — прошла бы
// все проверки ниже, ничего не поменяв; её проверяет один проход по её полям.
// Всё остальное, в том числе любая ошибка, идёт полной проверкой по порядку,
// с её путями и текстами. Чек проверяется дважды, а в большом чеке тысячи
// позиций по десяткам проверок на каждую.
//
// Поля читаются по именам, а не перебором ключей: ключи позиции движок
// собирает в новый массив, а это дороже всех проверок. Полная проверка
// читает только свои поля, так что прочие ключи на её ответ не влияют.

// Значения таблиц — числа, так что имя из таблицы видно по типу значения
// (унаследованное свойство — не число).
function isTableName(value, table) {
    return typeof value === 'string' && typeof table[value] === 'number';
}

function isPlainTax(tax) {
    if (typeof tax !== 'object' || tax === null) return false;
    if (typeof tax.type !== 'number' && !isTableName(tax.type, utils.TAX_TYPES)) return false;
    return tax.sum === void 0 || typeof tax.sum === 'number';
}

function isPlainPosition(item) {
    if (typeof item.price !== 'number' || typeof item.quantity !== 'number' || typeof item.amount !== 'number')
        return false;
    // Вложенные объекты и списки позиции проверяются только полностью.
    if (item.nomenclatureCode !== void 0 || item.markingCode !== void 0 || item.imcParams !== void 0 ||
        item.agentInfo !== void 0 || item.supplierInfo !== void 0 || item.industryInfo !== void 0 ||
        item.productCodes !== void 0 || item.customParameters !== void 0)
        return false;
    if ((item.name !== void 0 && typeof item.name !== 'string') ||
        (item.infoDiscountAmount !== void 0 && typeof item.infoDiscountAmount !== 'number') ||
        (item.department !== void 0 && typeof item.department !== 'number') ||
        (item.measurementUnit !== void 0 && typeof item.measurementUnit !== 'number' &&
            typeof item.measurementUnit !== 'string') ||
        (item.piece !== void 0 && typeof item.piece !== 'boolean') ||
        (item.additionalAttribute !== void 0 && typeof item.additionalAttribute !== 'string') ||
        (item.additionalAttributePrint !== void 0 && typeof item.additionalAttributePrint !== 'boolean') ||
        (item.exciseSum !== void 0 && (typeof item.exciseSum !== 'number' || item.exciseSum < 0)) ||
        (item.countryCode !== void 0 && typeof item.countryCode !== 'string') ||
        (item.customsDeclaration !== void 0 && typeof item.customsDeclaration !== 'string') ||
        (item.ucUserParam3 !== void 0 && typeof item.ucUserParam3 !== 'number') ||
        (item.ucUserParam4 !== void 0 && typeof item.ucUserParam4 !== 'number') ||
        (item.ucUserParam5 !== void 0 && typeof item.ucUserParam5 !== 'number') ||
        (item.ucUserParam6 !== void 0 && typeof item.ucUserParam6 !== 'number'))
        return false;
    var tables = utils;
    if (item.paymentMethod !== void 0 && !isTableName(item.paymentMethod, tables.PAYMENT_METHODS)) return false;
    if (item.paymentObject !== void 0 && !isTableName(item.paymentObject, tables.PAYMENT_OBJECTS)) return false;
    if (item.positionForm !== void 0 && typeof item.positionForm !== 'number' &&
        !isTableName(item.positionForm, tables.REGISTRATION_POSITION_FORM))
        return false;
    return item.tax === void 0 || isPlainTax(item.tax);
}

function validatePositionItem(item) {
    if (isPlainPosition(item)) return;
    mustStringOrMissing(item.name, 'name');
    mustNumber(item.price, 'price');
    mustNumber(item.quantity, 'quantity');
    mustNumber(item.amount, 'amount');
    mustNumberOrMissing(item.infoDiscountAmount, 'infoDiscountAmount');
    mustNumberOrMissing(item.department, 'department');
    exports.mustTypesOrMissing(item.measurementUnit, 'measurementUnit', MEASUREMENT_UNIT_TYPES);
    mustBooleanOrMissing(item.piece, 'piece');

    mustTableNameOrNumberText(item.paymentMethod, 'paymentMethod', utils.PAYMENT_METHODS);
    mustTableNameOrNumberText(item.paymentObject, 'paymentObject', utils.PAYMENT_OBJECTS);

    // Код товара в виде текста декодируется из Base64 уже в открытом чеке.
    exports.mustTypesOrMissing(item.nomenclatureCode, 'nomenclatureCode', NOMENCLATURE_CODE_TYPES);
    if (typeof item.nomenclatureCode === 'string') {
        mustBase64OrMissing(item.nomenclatureCode, 'nomenclatureCode');
    } else if (!isMissing(item.nomenclatureCode)) {
        withPrefix('nomenclatureCode', checkNomenclatureCode, item.nomenclatureCode);
    }

    checkNestedObject(item.markingCode, 'markingCode', checkMarkingCode);
    checkNestedObject(item.imcParams, 'imcParams', checkImcParams);
    checkNestedObject(item.tax, 'tax', checkTax);

    mustObjectOrMissingValidator(item.agentInfo, 'agentInfo', validateAgentInfo);
    mustObjectOrMissingValidator(item.supplierInfo, 'supplierInfo', validateSupplierInfo);

    mustStringOrMissing(item.additionalAttribute, 'additionalAttribute');
    mustBooleanOrMissing(item.additionalAttributePrint, 'additionalAttributePrint');
    mustNumberOrMissing(item.exciseSum, 'exciseSum');
    if (item.exciseSum < 0) throw new InvalidJsonValueError('exciseSum', item.exciseSum);

    mustStringOrMissing(item.countryCode, 'countryCode');
    mustStringOrMissing(item.customsDeclaration, 'customsDeclaration');

    mustArrayOrMissing(item.industryInfo, 'industryInfo');
    if (Array.isArray(item.industryInfo)) {
        withPrefix('industryInfo', function () {
            for (var i = 0; i < item.industryInfo.length; ++i) {
                var info = item.industryInfo[i];
                mustStringOrMissing(info.fois, 'fois');
                mustStringOrMissing(info.number, 'number');
                mustStringOrMissing(info.industryAttribute, 'industryAttribute');
                mustStringOrMissing(info.date, 'date');
                if (typeof info.date === 'string') {
                    if (!INDUSTRY_DATE.test(info.date)) throw new InvalidJsonValueError('date', info.date);
                    // В реквизит дата идёт как ДД.ММ.ГГГГ.
                    info.date = info.date.split('.').reverse().join('.');
                }
            }
        });
    }

    mustObjectOrMissingValidator(item.productCodes, 'productCodes', validateProductCodes);

    mustNumberOrMissing(item.ucUserParam3, 'ucUserParam3');
    mustNumberOrMissing(item.ucUserParam4, 'ucUserParam4');
    mustNumberOrMissing(item.ucUserParam5, 'ucUserParam5');
    mustNumberOrMissing(item.ucUserParam6, 'ucUserParam6');

    mustArrayOrMissing(item.customParameters, 'customParameters');
    if (Array.isArray(item.customParameters)) {
        withPrefix('customParameters', function () {
            for (var i = 0; i < item.customParameters.length; ++i) {
                mustNumber(item.customParameters[i].id, 'id');
                mustString(item.customParameters[i].value, 'value');
            }
        });
    }

    mustDictValueOrMissing(item.positionForm, 'positionForm', utils.REGISTRATION_POSITION_FORM);
}

exports.isFieldError = isFieldError;
exports.isOverlayFor1006 = isOverlayFor1006;
exports.validateTextItem = validateTextItem;
exports.validateText1006Item = validateText1006Item;
exports.validateQr1006Item = validateQr1006Item;
exports.validateBarcodeItem = validateBarcodeItem;
exports.validateBarcode1006Item = validateBarcode1006Item;
exports.validatePictureFromMemoryItem = validatePictureFromMemoryItem;
exports.validatePixelsItem = validatePixelsItem;
exports.validateAgentInfo = validateAgentInfo;
exports.validateSupplierInfo = validateSupplierInfo;
exports.validateSalesNotice = validateSalesNotice;
exports.validatePositionItem = validatePositionItem;
exports.isPlainPosition = isPlainPosition;
exports.isPlainTextItem = isPlainTextItem;
exports.isTableName = isTableName;
exports.validateUserAttributeItem = validateUserAttributeItem;
exports.validateAdditionalAttributeItem = validateAdditionalAttributeItem;
exports.validatePrePostItems = validatePrePostItems;
exports.validatePreItems = function (items) { validatePrePostItems(items, 'preItems'); };
exports.validatePostItems = function (items) { validatePrePostItems(items, 'postItems'); };
exports.validateAdditionalAttributeReport = validateAdditionalAttributeReport;

// Текст ошибки поля, как его видят веб-сервер и внешняя компонента.
function fieldErrorText(e) {
    if (e instanceof InvalidJsonValueError) return 'Некорректное значение поля "' + e.path + '" (' + e.value + ')';
    if (e instanceof InvalidJsonTypeError)
        return 'Поле "' + e.path + '" имеет неверный тип (ожидается "' + e.expectedType + '")';
    return 'Поле "' + e.path + '" отсутствует';
}
exports.fieldErrorText = fieldErrorText;

// validateTask скрипта задания: ошибка поля — результат 501, прочее летит дальше.
exports.validateTask = function (validate, task) {
    try {
        validate(task);
    } catch (e) {
        if (isFieldError(e)) return new Result(Plix.LIBPLIX_ERROR_RECEIPT_PARSE_ERROR, fieldErrorText(e));
        throw e;
    }
    return new Result(Plix.LIBPLIX_OK, '');
};
