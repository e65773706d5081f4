// Элементы документов: печать текстов, штрихкодов и картинок, реквизиты
// пользователя и регистрация позиции. Каждая функция возвращает состояние
// ошибки драйвера после своего последнего вызова; бросают только превышение
// размера совмещённой печати, значение, которое не принял сеттер параметра,
// и неверный Base64 кода маркировки или кода товара.
// Здесь же общие шаги заданий смены, отчётов и кассы.
var utils = require('plix10_utils');
var validators = require('plix10_validators');

var IGNORE = Plix.IGNORE_IF_EMPTY;

// Отложенная печать после позиций чека; в C-интерфейсе такой константы нет.
var LIBPLIX_DEFER_AFTER_POSITIONS = 10;
exports.LIBPLIX_DEFER_AFTER_POSITIONS = LIBPLIX_DEFER_AFTER_POSITIONS;

var ALIGNMENTS = {left: Plix.LIBPLIX_ALIGNMENT_LEFT, center: Plix.LIBPLIX_ALIGNMENT_CENTER, right: Plix.LIBPLIX_ALIGNMENT_RIGHT};
var WRAPS = {none: Plix.LIBPLIX_TW_NONE, words: Plix.LIBPLIX_TW_WORDS, chars: Plix.LIBPLIX_TW_CHARS};

// Ацтек в заданиях не принимается.
var BARCODE_TYPES = {
    EAN8: Plix.LIBPLIX_BT_EAN_8,
    EAN13: Plix.LIBPLIX_BT_EAN_13,
    UPCA: Plix.LIBPLIX_BT_UPC_A,
    UPCE: Plix.LIBPLIX_BT_UPC_E,
    CODE39: Plix.LIBPLIX_BT_CODE_39,
    CODE93: Plix.LIBPLIX_BT_CODE_93,
    CODE128: Plix.LIBPLIX_BT_CODE_128,
    CODABAR: Plix.LIBPLIX_BT_CODABAR,
    ITF: Plix.LIBPLIX_BT_ITF,
    ITF14: Plix.LIBPLIX_BT_ITF_14,
    GS1_128: Plix.LIBPLIX_BT_GS1_128,
    QR: Plix.LIBPLIX_BT_QR,
    PDF417: Plix.LIBPLIX_BT_PDF417,
    CODE39_EXTENDED: Plix.LIBPLIX_BT_CODE_39_EXTENDED
};
exports.BARCODE_TYPES = BARCODE_TYPES;

var NOMENCLATURE_TYPES = {
    furs: Plix.LIBPLIX_NT_FURS,
    medicines: Plix.LIBPLIX_NT_MEDICINES,
    tobacco: Plix.LIBPLIX_NT_TOBACCO,
    shoes: Plix.LIBPLIX_NT_SHOES
};

var PRODUCT_CODE_TAGS = {
    'undefined': 1300, ean8: 1301, ean13: 1302, itf14: 1303, gs10: 1304, gs1m: 1305, 'short': 1306, furs: 1307,
    egais20: 1308, egais30: 1309, f1: 1320, f2: 1321, f3: 1322, f4: 1323, f5: 1324, f6: 1325
};

function own(table, key) {
    return typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key);
}

// void 0, не undefined: имя undefined движок ищет по цепочке областей до
// глобального объекта, а проверка идёт на каждое поле каждой позиции.
function isGiven(value) {
    return value !== void 0 && value !== null;
}

function setDefer(defer) {
    if (isGiven(defer) && defer !== Plix.LIBPLIX_DEFER_NONE) Plix.setParam(Plix.LIBPLIX_PARAM_DEFER, defer);
}

// Без выравнивания — значение по умолчанию; незнакомое имя не задаёт ничего.
function setAlignment(alignment, fallback) {
    if (!isGiven(alignment)) Plix.setParam(Plix.LIBPLIX_PARAM_ALIGNMENT, fallback);
    else if (own(ALIGNMENTS, alignment)) Plix.setParam(Plix.LIBPLIX_PARAM_ALIGNMENT, ALIGNMENTS[alignment]);
}

// Значение печатается, пока его флаг печати не равен false.
function setPrintable(id, value, print) {
    if (print === false) Plix.setNonPrintableParam(id, value, IGNORE);
    else Plix.setParam(id, value, IGNORE);
}

// Байты, которые сформировал драйвер из заданных перед этим тегов.
function formTlv() {
    var failed = Plix.utilFormTlv() !== 0;
    return {failed: failed, bytes: Plix.getParamByteArray(Plix.LIBPLIX_PARAM_TAG_VALUE)};
}

function decodeBase64(text) {
    return Duktape.dec('base64', text);
}

// Код маркировки может прийти и как есть, не в Base64.
function decodeBase64OrText(text) {
    try {
        return decodeBase64(text);
    } catch (e) {
        return text;
    }
}

function executeText(text, defer) {
    setDefer(defer);
    Plix.setParam(Plix.LIBPLIX_PARAM_TEXT, text.text, IGNORE);
    setAlignment(text.alignment, Plix.LIBPLIX_ALIGNMENT_LEFT);
    if (own(WRAPS, text.wrap)) Plix.setParam(Plix.LIBPLIX_PARAM_TEXT_WRAP, WRAPS[text.wrap]);
    Plix.setParam(Plix.LIBPLIX_PARAM_FONT, text.font, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_FONT_DOUBLE_WIDTH, text.doubleWidth, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_FONT_DOUBLE_HEIGHT, text.doubleHeight, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_STORE_IN_JOURNAL, text.storeInJournal, IGNORE);
    Plix.printText();
    return Plix.error();
}

function executeBarcode(barcode, defer) {
    var overlay = Array.isArray(barcode.overlay) ? barcode.overlay : [];
    for (var i = 0; i < overlay.length; ++i) {
        var printed = executeText(overlay[i], Plix.LIBPLIX_DEFER_OVERLAY);
        if (printed.isError) return printed;
    }
    setDefer(defer);
    Plix.setParam(Plix.LIBPLIX_PARAM_BARCODE, barcode.barcode);
    if (own(BARCODE_TYPES, barcode.barcodeType)) Plix.setParam(Plix.LIBPLIX_PARAM_BARCODE_TYPE, BARCODE_TYPES[barcode.barcodeType]);
    setAlignment(barcode.alignment, Plix.LIBPLIX_ALIGNMENT_CENTER);
    Plix.setParam(Plix.LIBPLIX_PARAM_SCALE, barcode.scale, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_HEIGHT, barcode.height, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_BARCODE_PRINT_TEXT, barcode.printText, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_STORE_IN_JOURNAL, barcode.storeInJournal, IGNORE);
    Plix.printBarcode();
    return Plix.error();
}

// Совмещённая печать QR-кода и текста рядом с ним: шаблон "1006" ККТ получает
// один параметр TLV. Номера тегов шаблона малые и задаются как параметры.
var TAG_1006_COMBINE = 1;
var TAG_1006_QR_PARAMS = 2;
var TAG_1006_QR_DATA = 3;
var TAG_1006_TEXT = 4;
var TAG_1006_FONT = 5;
var TAG_1006_ALIGNMENT = 6;
var LONGEST_1006_TLV = 631;
var QR_1006_VERSION = 6;
var QR_1006_MODE = 2;
var QR_1006_CORRECTION = 0;
var QR_1006_SCALE = 4;
var FONT_1006_DOUBLE_WIDTH = 0x80;
var FONT_1006_DOUBLE_HEIGHT = 0x40;
var ALIGNMENTS_1006 = {center: 0, right: 8, left: 0x10};

// QR-код слева и текст справа — 0, наоборот — 1.
function executeCombine1006(barcode) {
    Plix.setParam(TAG_1006_COMBINE, barcode.alignment === 'left' ? 0 : 1);
}

function executeParam1006(barcode) {
    var scale = isGiven(barcode.scale) ? barcode.scale : QR_1006_SCALE;
    // Сдвиги без знака: масштаб от 128 даёт старший бит.
    var packed = (QR_1006_VERSION | (QR_1006_MODE << 8) | (QR_1006_CORRECTION << 16) | ((scale & 0xFF) << 24)) >>> 0;
    Plix.setParam(TAG_1006_QR_PARAMS, packed);
}

function executeQr1006(barcode) {
    Plix.setParam(TAG_1006_QR_DATA, barcode.barcode);
}

function lineFont1006(line, running) {
    var font = isGiven(line.font) ? line.font : running;
    font = line.doubleWidth === true ? (font | FONT_1006_DOUBLE_WIDTH) : (font & ~FONT_1006_DOUBLE_WIDTH);
    return line.doubleHeight === true ? (font | FONT_1006_DOUBLE_HEIGHT) : (font & ~FONT_1006_DOUBLE_HEIGHT);
}

function executeParam1006Font(line, state) {
    var font = lineFont1006(line, state.font);
    if (font === state.font) return;
    var written = (isGiven(line.font) ? line.font : 0) |
        (line.doubleWidth === true ? FONT_1006_DOUBLE_WIDTH : 0) |
        (line.doubleHeight === true ? FONT_1006_DOUBLE_HEIGHT : 0);
    Plix.setParam(TAG_1006_FONT, written);
    state.font = font;
}

function executeParam1006Alignment(line, state) {
    if (!isGiven(line.alignment) || line.alignment === state.alignment) return;
    Plix.setParam(TAG_1006_ALIGNMENT, own(ALIGNMENTS_1006, line.alignment) ? ALIGNMENTS_1006[line.alignment] : 0);
    state.alignment = line.alignment;
}

function executeText1006(line) {
    Plix.setParam(TAG_1006_TEXT, line.text);
}

function execute1006(defer) {
    var formed = formTlv();
    if (formed.failed) return Plix.error();
    var value = formed.bytes;
    if (value.length > LONGEST_1006_TLV) throw new validators.InvalidJsonValueError('превышение', LONGEST_1006_TLV + ' байт');
    // Внешняя запись: тег 0 и длина — 16-битные числа, младший байт первым.
    var record = new Uint8Array(value.length + 4);
    record[0] = 0;
    record[1] = 0;
    record[2] = value.length & 0xFF;
    record[3] = value.length >> 8;
    for (var i = 0; i < value.length; ++i) record[4 + i] = value[i];
    setDefer(defer);
    Plix.setParam(Plix.LIBPLIX_PARAM_USER_SCRIPT_ID, '1006');
    Plix.setParam(Plix.LIBPLIX_PARAM_USER_SCRIPT_PARAMETER, record);
    Plix.callScript();
    return Plix.error();
}

function executeBarcode1006(barcode, defer) {
    executeCombine1006(barcode);
    executeParam1006(barcode);
    executeQr1006(barcode);
    var overlay = Array.isArray(barcode.overlay) ? barcode.overlay : [];
    // Шрифт до первой строки — все биты в единице, выравнивания нет.
    var state = {font: -1, alignment: undefined};
    for (var i = 0; i < overlay.length; ++i) {
        executeParam1006Font(overlay[i], state);
        executeParam1006Alignment(overlay[i], state);
        executeText1006(overlay[i]);
    }
    if (overlay.length === 0) executeText1006({text: ' '});
    return execute1006(defer);
}

function executePictureFromMemory(picture, defer) {
    Plix.setParam(Plix.LIBPLIX_PARAM_PICTURE_NUMBER, picture.pictureNumber, IGNORE);
    setAlignment(picture.alignment, Plix.LIBPLIX_ALIGNMENT_CENTER);
    setDefer(defer);
    Plix.printPictureByNumber();
    return Plix.error();
}

function executePixelsBuffer(pixels, defer) {
    Plix.setParam(Plix.LIBPLIX_PARAM_PIXEL_BUFFER, decodeBase64(pixels.pixels), IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_WIDTH, pixels.width, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_SCALE_PERCENT, pixels.scale, IGNORE);
    setAlignment(pixels.alignment, Plix.LIBPLIX_ALIGNMENT_CENTER);
    setDefer(defer);
    Plix.printPixelBuffer();
    return Plix.error();
}

function executeUserAttribute(item) {
    Plix.setParam(1085, item.name, IGNORE);
    Plix.setParam(1086, item.value, IGNORE);
    var formed = formTlv();
    if (formed.failed) return Plix.error();
    setPrintable(1084, formed.bytes, item.print);
    Plix.fnWriteAttributes();
    return Plix.error();
}

function executeAdditionalAttribute(item) {
    setPrintable(1192, item.value, item.print);
    Plix.fnWriteAttributes();
    return Plix.error();
}

// Печатный элемент документа; прочие виды не печатаются.
function executePrintable(item, defer) {
    switch (item.type) {
        case 'text':
            return executeText(item, defer);
        case 'barcode':
            return validators.isOverlayFor1006(item.overlay) ? executeBarcode1006(item, defer) : executeBarcode(item, defer);
        case 'pictureFromMemory':
            return executePictureFromMemory(item, defer);
        case 'pixels':
            return executePixelsBuffer(item, defer);
        default:
            return undefined;
    }
}

function executePrintables(items, defer) {
    for (var i = 0; i < items.length; ++i) {
        var printed = executePrintable(items[i], defer);
        if (printed !== undefined && printed.isError) return printed;
    }
    return Plix.ok();
}

function executePreItems(items) {
    return executePrintables(items, Plix.LIBPLIX_DEFER_PRE);
}

// Печать после документа есть только у ККТ, где клише включают вручную:
// напечатанное после документа заменяет собой автоматическое клише.
function executePostItems(items) {
    Plix.readModelFlags();
    if (!Plix.getParamBool(Plix.LIBPLIX_PARAM_CAP_MANUAL_CLICHE_CONTROL)) return Plix.ok();
    if (items.length === 0) {
        Plix.enableAutoCliche();
        return Plix.ok();
    }
    var printed = executePrintables(items, Plix.LIBPLIX_DEFER_POST);
    if (printed.isError) return printed;
    Plix.disableAutoCliche();
    return Plix.ok();
}

// Версия ФФД из ФН; undefined, когда запрос не прошёл.
function queryFfdVersion() {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_FFD_VERSIONS);
    if (Plix.fnQueryData() !== 0) return undefined;
    return Plix.getParamInt(Plix.LIBPLIX_PARAM_FFD_VERSION);
}
exports.queryFfdVersion = queryFfdVersion;

function setEach(id, values) {
    if (!Array.isArray(values)) return;
    for (var i = 0; i < values.length; ++i) Plix.setParam(id, values[i], IGNORE);
}

function formAgentData(agent) {
    var transfer = agent.moneyTransferOperator;
    if (isGiven(transfer)) {
        Plix.setParam(1005, transfer.address, IGNORE);
        Plix.setParam(1016, transfer.vatin, IGNORE);
        Plix.setParam(1026, transfer.name, IGNORE);
        setEach(1075, transfer.phones);
    }
    if (isGiven(agent.payingAgent)) {
        Plix.setParam(1044, agent.payingAgent.operation, IGNORE);
        setEach(1073, agent.payingAgent.phones);
    }
    if (isGiven(agent.receivePaymentsOperator)) setEach(1074, agent.receivePaymentsOperator.phones);
    return formTlv().bytes;
}

function formSupplierData(supplier) {
    Plix.setParam(1225, supplier.name, IGNORE);
    setEach(1171, supplier.phones);
    return formTlv().bytes;
}

function agentsMask(agents) {
    var mask = 0;
    for (var i = 0; i < agents.length; ++i)
        if (own(utils.AGENT_TYPES, agents[i])) mask |= utils.AGENT_TYPES[agents[i]];
    return mask;
}

// Составные значения позиции собираются до её собственных параметров: каждый
// вызов драйвера забирает все заданные перед ним параметры.
function formPositionValues(position, ffd) {
    var values = {industry: []};
    if (isGiven(position.agentInfo)) values.agent = formAgentData(position.agentInfo);
    if (isGiven(position.supplierInfo)) values.supplier = formSupplierData(position.supplierInfo);
    if (ffd >= Plix.LIBPLIX_FFD_1_2 && Array.isArray(position.industryInfo)) {
        for (var i = 0; i < position.industryInfo.length; ++i) {
            var info = position.industryInfo[i];
            Plix.setParam(1262, info.fois, IGNORE);
            Plix.setParam(1263, info.date, IGNORE);
            Plix.setParam(1264, info.number, IGNORE);
            Plix.setParam(1265, info.industryAttribute, IGNORE);
            var formed = formTlv();
            if (formed.failed) return undefined;
            values.industry.push(formed.bytes);
        }
    }
    // Код товара по частям тоже собирает драйвер; он забрал бы и коды товара
    // формата 1.2, поэтому его формируют здесь, до них.
    var code = position.nomenclatureCode;
    if (isGiven(code) && typeof code === 'object' && !isGiven(position.markingCode) && !isGiven(position.imcParams)) {
        Plix.setParam(Plix.LIBPLIX_PARAM_NOMENCLATURE_TYPE, NOMENCLATURE_TYPES[code.type], IGNORE);
        Plix.setParam(Plix.LIBPLIX_PARAM_GTIN, code.gtin, IGNORE);
        Plix.setParam(Plix.LIBPLIX_PARAM_SERIAL_NUMBER, code.serial, IGNORE);
        if (Plix.utilFormNomenclature() !== 0) return undefined;
        values.nomenclature = Plix.getParamByteArray(Plix.LIBPLIX_PARAM_TAG_VALUE);
    }
    return values;
}

function setProductCodes(codes) {
    if (Array.isArray(codes.codes)) {
        setEach(Plix.LIBPLIX_PARAM_PRODUCT_CODE, codes.codes);
        return;
    }
    for (var name in PRODUCT_CODE_TAGS)
        if (own(PRODUCT_CODE_TAGS, name)) Plix.setParam(PRODUCT_CODE_TAGS[name], codes[name], IGNORE);
}

function onlineCheckWord(check) {
    return (check.imcCheckFlag ? 1 : 0) | (check.imcCheckResult ? 2 : 0) | (check.imcStatusInfo ? 4 : 0) |
        (check.imcEstimatedStatusCorrect ? 8 : 0) | (check.ecrStandAloneFlag ? 16 : 0);
}

function setImcParams(imc) {
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_CODE, decodeBase64OrText(imc.imc), IGNORE);
    if (own(utils.MARKING_CODE_TYPES_1_2, imc.imcType))
        Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_CODE_TYPE, utils.MARKING_CODE_TYPES_1_2[imc.imcType]);
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY, imc.itemFractionalAmount, IGNORE);
    if (isGiven(imc.itemEstimatedStatus))
        Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_CODE_STATUS, utils.parseMarkingEstimatedStatus(imc.itemEstimatedStatus), IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_PROCESSING_MODE, imc.imcModeProcessing, IGNORE);
    if (typeof imc.imcBarcode === 'string')
        Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_PRODUCT_ID, decodeBase64(imc.imcBarcode), IGNORE);
    if (isGiven(imc.itemInfoCheckResult))
        Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT, onlineCheckWord(imc.itemInfoCheckResult));
}

// Маркировка: первое из заданного — код до формата 1.2, код формата 1.2, код товара.
function setMarking(position, values) {
    if (isGiven(position.markingCode)) {
        Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_CODE, decodeBase64(position.markingCode.mark));
        Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_CODE_TYPE, utils.parseMarkingCodeType(position.markingCode.type), IGNORE);
    } else if (isGiven(position.imcParams)) {
        setImcParams(position.imcParams);
    } else if (typeof position.nomenclatureCode === 'string') {
        Plix.setParam(1162, decodeBase64(position.nomenclatureCode), IGNORE);
    } else if (values.nomenclature !== undefined) {
        Plix.setParam(1162, values.nomenclature, IGNORE);
    }
}

function setAgentAndSupplier(position, values) {
    var agent = position.agentInfo;
    var supplier = position.supplierInfo;
    if (isGiven(agent) && Array.isArray(agent.agents)) {
        var mask = agentsMask(agent.agents);
        if (mask > 0) setPrintable(1222, mask, agent.agentsPrint);
    }
    if (isGiven(supplier)) setPrintable(1226, supplier.vatin, supplier.supplierVatinPrint);
    if (isGiven(agent)) setPrintable(1223, values.agent, agent.agentDataPrint);
    if (isGiven(supplier)) setPrintable(1224, values.supplier, supplier.supplierPrint);
}

function setMeasurementUnit(unit, ffd) {
    if (!isGiven(unit)) return;
    if (ffd >= Plix.LIBPLIX_FFD_1_2) Plix.setParam(2108, utils.parseItemUnits(unit), IGNORE);
    else Plix.setParam(1197, String(unit), IGNORE);
}

function setTax(tax) {
    if (!isGiven(tax)) return;
    Plix.setParam(Plix.LIBPLIX_PARAM_TAX_TYPE, utils.parseTaxType(tax.type));
    if (!isGiven(tax.sum)) {
        Plix.setParam(Plix.LIBPLIX_PARAM_USE_ONLY_TAX_TYPE, true);
    } else {
        Plix.setParam(Plix.LIBPLIX_PARAM_USE_ONLY_TAX_TYPE, false);
        Plix.setParam(Plix.LIBPLIX_PARAM_TAX_SUM, tax.sum);
    }
}

function setCustomParameters(parameters) {
    if (!Array.isArray(parameters)) return;
    for (var i = 0; i < parameters.length; ++i) Plix.setUserParam(parameters[i].id, parameters[i].value, IGNORE);
}

// Отсутствующее значение сеттер с IGNORE_IF_EMPTY пропускает и сам, но вызов
// движка дороже проверки здесь, а необязательных полей у позиции много.
function setGiven(id, value) {
    if (value !== void 0 && value !== null) Plix.setParam(id, value, IGNORE);
}

// Имена полей пользовательских параметров 3–6 позиции: готовые строки, а не
// склеенные заново для каждой позиции.
var USER_PARAM_FIELDS = [undefined, undefined, undefined, 'ucUserParam3', 'ucUserParam4', 'ucUserParam5', 'ucUserParam6'];

// Поля позиции, из которых собираются составные значения, маркировка и
// данные агента и поставщика. Обычно их нет ни одного, и тогда шаги ниже,
// которые ничего бы не задали, не вызываются вовсе: позиций в чеке бывают
// тысячи.
function hasCompositeValues(position) {
    return position.agentInfo !== void 0 || position.supplierInfo !== void 0 || position.industryInfo !== void 0 ||
        position.nomenclatureCode !== void 0 || position.markingCode !== void 0 || position.imcParams !== void 0 ||
        position.productCodes !== void 0;
}

// Параметры регистрации позиции при известной версии ФФД; результат с
// ошибкой, когда не удалось сформировать составное значение, иначе undefined.
function setPositionParams(position, ffd) {
    var composite = hasCompositeValues(position);
    if (composite) {
        var values = formPositionValues(position, ffd);
        if (values === undefined) return Plix.error();
        if (ffd >= Plix.LIBPLIX_FFD_1_2 && isGiven(position.productCodes)) setProductCodes(position.productCodes);
        setMarking(position, values);
        setAgentAndSupplier(position, values);
    }
    setMeasurementUnit(position.measurementUnit, ffd);
    if (composite)
        for (var i = 0; i < values.industry.length; ++i) Plix.setParam(1260, values.industry[i], IGNORE);

    setGiven(1229, position.exciseSum);
    setGiven(1230, position.countryCode);
    setGiven(1231, position.customsDeclaration);
    for (var n = 3; n <= 6; ++n) {
        var userValue = position[USER_PARAM_FIELDS[n]];
        if (userValue !== void 0 && userValue !== null) Plix.setUserParam(n, userValue, IGNORE);
    }
    if (isGiven(position.additionalAttribute))
        setPrintable(1191, position.additionalAttribute, position.additionalAttributePrint);

    setGiven(Plix.LIBPLIX_PARAM_COMMODITY_NAME, position.name);
    Plix.setParam(Plix.LIBPLIX_PARAM_PRICE, position.price);
    Plix.setParam(Plix.LIBPLIX_PARAM_QUANTITY, position.quantity);
    Plix.setParam(Plix.LIBPLIX_PARAM_POSITION_SUM, position.amount);
    setGiven(Plix.LIBPLIX_PARAM_INFO_DISCOUNT_SUM, position.infoDiscountAmount);
    setGiven(Plix.LIBPLIX_PARAM_DEPARTMENT, position.department);
    setTax(position.tax);

    setGiven(Plix.LIBPLIX_PARAM_COMMODITY_PIECE, position.piece);
    if (isGiven(position.paymentMethod)) Plix.setParam(1214, utils.parsePaymentMethod(position.paymentMethod), IGNORE);
    if (isGiven(position.paymentObject)) Plix.setParam(1212, utils.parsePaymentObject(position.paymentObject), IGNORE);
    setCustomParameters(position.customParameters);
    if (own(utils.REGISTRATION_POSITION_FORM, position.positionForm))
        Plix.setParam(Plix.LIBPLIX_PARAM_REGISTRATION_POSITION_FORM, utils.REGISTRATION_POSITION_FORM[position.positionForm]);
    return undefined;
}

function executePosition(position) {
    var ffd = queryFfdVersion();
    if (ffd === undefined) return Plix.error();
    var failed = setPositionParams(position, ffd);
    if (failed) return failed;
    Plix.registration();
    return Plix.error();
}

exports.executeText = executeText;
exports.executeBarcode = executeBarcode;
exports.executeBarcode1006 = executeBarcode1006;
exports.executePictureFromMemory = executePictureFromMemory;
exports.executePixelsBuffer = executePixelsBuffer;
exports.executeUserAttribute = executeUserAttribute;
exports.executeAdditionalAttribute = executeAdditionalAttribute;
exports.executePosition = executePosition;
exports.setPositionParams = setPositionParams;
exports.setEach = setEach;
exports.formTlv = formTlv;
exports.setPrintable = setPrintable;
exports.agentsMask = agentsMask;
exports.executePreItems = executePreItems;
exports.executePostItems = executePostItems;
exports.executePrintable = executePrintable;

// Общие шаги заданий смены, отчётов и кассы. Каждый возвращает результат с
// ошибкой, когда задание надо прервать, иначе undefined.

// Незакрытый документ отменяется; обычные ошибки отмены не мешают.
exports.cancelStep = function () {
    if (Plix.cancelReceipt() !== 0 && !utils.isNormalCancelError(Plix.errorCode())) return Plix.error();
    return undefined;
};

exports.operatorStep = function (operator) {
    if (validators.isMissing(operator)) return undefined;
    Plix.setParam(1021, operator.name);
    Plix.setParam(1203, operator.vatin, IGNORE);
    if (Plix.operatorLogin() !== 0) return Plix.error();
    return undefined;
};

// Дополнительная печать до и после документа не останавливает сам документ.
exports.itemsStep = function (task) {
    if (Array.isArray(task.preItems)) executePreItems(task.preItems);
    if (Array.isArray(task.postItems)) executePostItems(task.postItems);
};

// Печать пропускается, только когда документ электронный и ККТ умеет не
// печатать отчёты.
exports.printsReports = function (task) {
    Plix.readModelFlags();
    return !(task.electronically === true && Plix.getParamBool(Plix.LIBPLIX_PARAM_CAP_DISABLE_PRINT_REPORTS));
};

exports.attributeStep = function (task) {
    var attribute = task.additionalAttribute;
    if (!validators.isMissing(attribute)) {
        Plix.setParam(Plix.LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE, attribute.name, IGNORE);
        var value = typeof attribute.value === 'string' ? decodeBase64OrText(attribute.value) : attribute.value;
        Plix.setParam(Plix.LIBPLIX_PARAM_ADDITIONAL_DATA, value, IGNORE);
    }
    if (typeof task.address === 'string') Plix.setParam(1009, task.address);
    if (typeof task.paymentAddress === 'string') Plix.setParam(1187, task.paymentAddress);
};

// После ошибки документ мог всё же попасть в ФН (например, при сбое принтера):
// тогда задание отвечает его результатом. Проверка, что не знает о
// документе, — не «закрыт»: задание отвечает ошибкой.
exports.documentCheckAfterFailure = function (failure) {
    if (Plix.checkDocumentClosed() === 0 && Plix.getParamBool(Plix.LIBPLIX_PARAM_DOCUMENT_CLOSED)) return undefined;
    Plix.enableAutoCliche();
    return failure;
};

// Поля заданий смены, отчётов и кассы, общие для нескольких заданий; каждое
// задание проверяет те из них, что у него есть. Одна функция на все поля:
// модуль загружается в каждое окружение задания, и каждая функция модуля
// там чего-то стоит.
function checkCommonField(name, task) {
    switch (name) {
        case 'operator':
            if (validators.isMissing(task.operator)) return;
            if (typeof task.operator !== 'object') validators.mustObjectOrMissing(task.operator, 'operator');
            validators.mustString(task.operator.name, 'operator.name');
            validators.mustStringOrMissing(task.operator.vatin, 'operator.vatin');
            return;
        case 'electronically':
            validators.mustBooleanOrMissing(task.electronically, 'electronically');
            return;
        case 'preItems':
            validators.mustArrayOrMissing(task.preItems, 'preItems');
            if (Array.isArray(task.preItems)) validators.validatePreItems(task.preItems);
            return;
        case 'postItems':
            validators.mustArrayOrMissing(task.postItems, 'postItems');
            if (Array.isArray(task.postItems)) validators.validatePostItems(task.postItems);
            return;
        case 'additionalAttribute':
            var attribute = task.additionalAttribute;
            if (validators.isMissing(attribute)) return;
            if (typeof attribute !== 'object') validators.mustObjectOrMissing(attribute, 'additionalAttribute');
            validators.withPrefix('additionalAttribute', validators.validateAdditionalAttributeReport, attribute);
            return;
        case 'address':
            validators.mustStringOrMissing(task.address, 'address');
            return;
        case 'paymentAddress':
            validators.mustStringOrMissing(task.paymentAddress, 'paymentAddress');
            return;
        default:
            throw new TypeError('unknown field check: ' + name);
    }
}

exports.validateCommonFields = function (task, names) {
    for (var i = 0; i < names.length; ++i) checkCommonField(names[i], task);
};

// Проверка полей задания из списка общих: функция validateTask задания.
exports.fieldsValidator = function (names) {
    return function (task) {
        return validators.validateTask(function () { exports.validateCommonFields(task, names); }, task);
    };
};

// Открытие и закрытие смены проверяют одни и те же поля.
exports.validateShiftTask = exports.fieldsValidator(
    ['operator', 'electronically', 'preItems', 'postItems', 'additionalAttribute', 'address', 'paymentAddress']);

// Начало документа: итог проверки, отмена незакрытого документа и вход
// кассира; результат с ошибкой, когда задание надо прервать.
exports.beginDocument = function (checked, task) {
    if (checked.isError) return checked;
    return exports.cancelStep() || exports.operatorStep(task.operator);
};

// Ошибка после отчёта смены: на закрытой смене документа нет и проверять
// нечего, иначе он мог всё же попасть в ФН.
exports.failureAfterShiftReport = function (failure) {
    if (failure.error === Plix.LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT) {
        Plix.enableAutoCliche();
        return failure;
    }
    return exports.documentCheckAfterFailure(failure);
};

// Отчёт одного вызова: ответ — успех или ошибка отчёта. Флаги: cancel —
// сперва отменить незакрытый документ, autoCliche — после ошибки включить
// автоматическое клише; params — пары [параметр, значение] отчёта.
exports.printReport = function (reportType, options) {
    if (options.cancel) {
        var cancelled = exports.cancelStep();
        if (cancelled) return cancelled;
    }
    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_TYPE, reportType);
    var params = options.params || [];
    for (var i = 0; i < params.length; ++i) Plix.setParam(params[i][0], params[i][1]);
    if (Plix.report() !== 0) {
        var failure = Plix.error();
        if (options.autoCliche) Plix.enableAutoCliche();
        return failure;
    }
    return Plix.ok();
};

var CASH_FIELDS = ['electronically', 'operator', 'preItems', 'postItems'];

exports.validateCashTask = function (task) {
    return validators.validateTask(function () {
        validators.mustNumber(task.cashSum, 'cashSum');
        exports.validateCommonFields(task, CASH_FIELDS);
    }, task);
};

// Внесение и выплата различаются только операцией; дополнительная печать
// идёт всегда, когда задана.
exports.executeCashTask = function (task, operation) {
    var stop = exports.beginDocument(exports.validateCashTask(task), task);
    if (stop) return stop;
    exports.itemsStep(task);
    Plix.setParam(Plix.LIBPLIX_PARAM_SUM, task.cashSum);
    Plix.setParam(Plix.LIBPLIX_PARAM_DOCUMENT_ELECTRONICALLY, task.electronically, IGNORE);
    var failed = operation() !== 0;
    var failure = Plix.error();
    var shiftAutoOpened = Plix.getParamBool(Plix.LIBPLIX_PARAM_SHIFT_AUTO_OPENED);
    if (failed) {
        Plix.enableAutoCliche();
        return failure;
    }
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_CASH_SUM);
    if (Plix.queryData() !== 0) return Plix.error();
    return Plix.ok({counters: {cashSum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_SUM)}}, {shiftAutoOpened: shiftAutoOpened});
};
