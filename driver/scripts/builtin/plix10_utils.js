// Общий код встроенных скриптов заданий: таблицы значений JSON-заданий,
// результат фискального документа из ФН, предупреждения и счётчики ФН.
// Устройство вызывается только через Plix; модуль ничего не выбрасывает сам.

// Таблицы берут константы через местное имя: глобальное имя движок ищет по
// цепочке областей на каждом обращении, а строк в таблицах сотни.
var P = Plix;

// Движок ставит ключи-числа ("0", "10") впереди остальных; порядок строк
// таблицы хранится отдельно, для extractKeyValue. Таблица пишется литералом:
// строки по одной на загрузке стоят заметно дороже, а модуль загружается в
// каждое окружение. Без ключей-чисел порядок строк — порядок ключей, и он
// собирается, только когда его спросят.
function keyOrderOf() {
    return Object.keys(this);
}

function table(values, order) {
    Object.defineProperty(values, 'keyOrder', order ? {value: order} : {get: keyOrderOf});
    return values;
}

exports.FFD_VERSIONS = table({
    '1.05': P.LIBPLIX_FFD_1_0_5,
    '1.1': P.LIBPLIX_FFD_1_1,
    '1.2': P.LIBPLIX_FFD_1_2
});

exports.TAXATION_TYPES = table({
    osn: P.LIBPLIX_TT_OSN,
    usnIncome: P.LIBPLIX_TT_USN_INCOME,
    usnIncomeOutcome: P.LIBPLIX_TT_USN_INCOME_OUTCOME,
    esn: P.LIBPLIX_TT_ESN,
    patent: P.LIBPLIX_TT_PATENT
});

exports.AGENT_TYPES = table({
    bankPayingAgent: P.LIBPLIX_AT_BANK_PAYING_AGENT,
    bankPayingSubagent: P.LIBPLIX_AT_BANK_PAYING_SUBAGENT,
    payingAgent: P.LIBPLIX_AT_PAYING_AGENT,
    payingSubagent: P.LIBPLIX_AT_PAYING_SUBAGENT,
    attorney: P.LIBPLIX_AT_ATTORNEY,
    commissionAgent: P.LIBPLIX_AT_COMMISSION_AGENT,
    another: P.LIBPLIX_AT_ANOTHER
});

exports.TAX_TYPES = table({
    none: P.LIBPLIX_TAX_NO,
    vat0: P.LIBPLIX_TAX_VAT0, '0': P.LIBPLIX_TAX_VAT0,
    vat10: P.LIBPLIX_TAX_VAT10, '10': P.LIBPLIX_TAX_VAT10,
    vat110: P.LIBPLIX_TAX_VAT110, '110': P.LIBPLIX_TAX_VAT110,
    vat18: P.LIBPLIX_TAX_VAT18, '18': P.LIBPLIX_TAX_VAT18,
    vat118: P.LIBPLIX_TAX_VAT118, '118': P.LIBPLIX_TAX_VAT118,
    vat20: P.LIBPLIX_TAX_VAT20, '20': P.LIBPLIX_TAX_VAT20,
    vat120: P.LIBPLIX_TAX_VAT120, '120': P.LIBPLIX_TAX_VAT120,
    vat5: P.LIBPLIX_TAX_VAT5, '5': P.LIBPLIX_TAX_VAT5,
    vat105: P.LIBPLIX_TAX_VAT105, '105': P.LIBPLIX_TAX_VAT105,
    vat7: P.LIBPLIX_TAX_VAT7, '7': P.LIBPLIX_TAX_VAT7,
    vat107: P.LIBPLIX_TAX_VAT107, '107': P.LIBPLIX_TAX_VAT107,
    vat22: P.LIBPLIX_TAX_VAT22, '22': P.LIBPLIX_TAX_VAT22,
    vat122: P.LIBPLIX_TAX_VAT122, '122': P.LIBPLIX_TAX_VAT122
}, ['none', 'vat0', '0', 'vat10', '10', 'vat110', '110', 'vat18', '18', 'vat118', '118', 'vat20', '20', 'vat120', '120',
    'vat5', '5', 'vat105', '105', 'vat7', '7', 'vat107', '107', 'vat22', '22', 'vat122', '122']);

exports.CORRECTION_TYPES = table({
    sellCorrection: P.LIBPLIX_RT_SELL_CORRECTION,
    sellReturnCorrection: P.LIBPLIX_RT_SELL_RETURN_CORRECTION,
    buyCorrection: P.LIBPLIX_RT_BUY_CORRECTION,
    buyReturnCorrection: P.LIBPLIX_RT_BUY_RETURN_CORRECTION
});

exports.RECEIPT_TYPES = table({
    sell: P.LIBPLIX_RT_SELL,
    sellReturn: P.LIBPLIX_RT_SELL_RETURN,
    buy: P.LIBPLIX_RT_BUY,
    buyReturn: P.LIBPLIX_RT_BUY_RETURN
});

exports.PAYMENT_TYPES = table({
    cash: P.LIBPLIX_PT_CASH,
    electronically: P.LIBPLIX_PT_ELECTRONICALLY,
    prepaid: P.LIBPLIX_PT_PREPAID,
    credit: P.LIBPLIX_PT_CREDIT,
    other: P.LIBPLIX_PT_OTHER
});

// Признак способа расчёта (тег 1214).
exports.PAYMENT_METHODS = table({
    fullPrepayment: 1,
    prepayment: 2,
    advance: 3,
    fullPayment: 4,
    partialPayment: 5,
    credit: 6,
    creditPayment: 7
});

// Признак предмета расчёта (тег 1212); у нескольких значений по два имени.
exports.PAYMENT_OBJECTS = table({
    commodity: 1,
    excise: 2,
    job: 3,
    service: 4,
    gamblingBet: 5,
    gamblingPrize: 6,
    lottery: 7,
    lotteryPrize: 8,
    intellectualActivity: 9,
    payment: 10,
    agentCommission: 11,
    composite: 12,
    pay: 12,
    another: 13,
    proprietaryLaw: 14,
    nonOperatingIncome: 15,
    insuranceContributions: 16,
    otherContributions: 16,
    merchantTax: 17,
    resortFee: 18,
    touristTax: 18,
    deposit: 19,
    consumption: 20,
    soleProprietorCPIContributions: 21,
    cpiContributions: 22,
    soleProprietorCMIContributions: 23,
    cmiContributions: 24,
    csiContributions: 25,
    casinoPayment: 26,
    fundsIssuance: 27,
    exciseWithoutMarking: 30,
    exciseWithMarking: 31,
    commodityWithoutMarking: 32,
    commodityWithMarking: 33
});

exports.MARKING_CODE_TYPES = table({
    other: P.LIBPLIX_MCT_OTHER,
    egais20: P.LIBPLIX_MCT_EGAIS_20,
    egais30: P.LIBPLIX_MCT_EGAIS_30
});

exports.MARKING_CODE_TYPES_1_2 = table({
    auto: P.LIBPLIX_MCT12_AUTO,
    imcUnrecognized: P.LIBPLIX_MCT12_UNKNOWN,
    imcShort: P.LIBPLIX_MCT12_SHORT,
    imcFmVerifyCode88: P.LIBPLIX_MCT12_88_CHECK,
    imcVerifyCode44: P.LIBPLIX_MCT12_44_NO_CHECK,
    imcFmVerifyCode44: P.LIBPLIX_MCT12_44_CHECK,
    imcVerifyCode4: P.LIBPLIX_MCT12_4_NO_CHECK
});

exports.MARKING_ESTIMATED_STATUS = table({
    itemPieceSold: P.LIBPLIX_MES_PIECE_SOLD,
    itemDryForSale: P.LIBPLIX_MES_DRY_FOR_SALE,
    itemPieceReturn: P.LIBPLIX_MES_PIECE_RETURN,
    itemDryReturn: P.LIBPLIX_MES_DRY_RETURN,
    itemPieceForSale: P.LIBPLIX_MES_PIECE_FOR_SALE,
    itemDrySold: P.LIBPLIX_MES_DRY_SOLD,
    itemStatusUnchanged: P.LIBPLIX_MES_UNCHANGED
});

exports.ITEM_UNITS = table({
    piece: P.LIBPLIX_IU_PIECE,
    gram: P.LIBPLIX_IU_GRAM,
    kilogram: P.LIBPLIX_IU_KILOGRAM,
    ton: P.LIBPLIX_IU_TON,
    centimeter: P.LIBPLIX_IU_CENTIMETER,
    decimeter: P.LIBPLIX_IU_DECIMETER,
    meter: P.LIBPLIX_IU_METER,
    squareCentimeter: P.LIBPLIX_IU_SQUARE_CENTIMETER,
    squareDecimeter: P.LIBPLIX_IU_SQUARE_DECIMETER,
    squareMeter: P.LIBPLIX_IU_SQUARE_METER,
    milliliter: P.LIBPLIX_IU_MILLILITER,
    liter: P.LIBPLIX_IU_LITER,
    cubicMeter: P.LIBPLIX_IU_CUBIC_METER,
    kilowattHour: P.LIBPLIX_IU_KILOWATT_HOUR,
    gkal: P.LIBPLIX_IU_GKAL,
    day: P.LIBPLIX_IU_DAY,
    hour: P.LIBPLIX_IU_HOUR,
    minute: P.LIBPLIX_IU_MINUTE,
    second: P.LIBPLIX_IU_SECOND,
    kilobyte: P.LIBPLIX_IU_KILOBYTE,
    megabyte: P.LIBPLIX_IU_MEGABYTE,
    gigabyte: P.LIBPLIX_IU_GIGABYTE,
    terabyte: P.LIBPLIX_IU_TERABYTE,
    otherUnits: P.LIBPLIX_IU_OTHER
});

exports.MARKING_OPERATOR_ITEM_STATUS = table({
    itemEstimatedStatusCorrect: P.LIBPLIX_OIS_ESTIMATED_STATUS_CORRECT,
    itemEstimatedStatusIncorrect: P.LIBPLIX_OIS_ESTIMATED_STATUS_INCORRECT,
    itemSaleStopped: P.LIBPLIX_OIS_SALE_STOPPED
});

exports.MARKING_FN_CHECK_ERROR_REASON = table({
    checked: P.LIBPLIX_CER_CHECKED,
    typeIncorrect: P.LIBPLIX_CER_TYPE_INCORRECT,
    noKeys: P.LIBPLIX_CER_NO_KEYS,
    noGS1: P.LIBPLIX_CER_NO_GS1,
    other: P.LIBPLIX_CER_OTHER
});

exports.MARKING_OPERATOR_RESPONSE_RESULT = table({
    correct: P.LIBPLIX_ORR_CORRECT,
    incorrect: P.LIBPLIX_ORR_INCORRECT,
    unrecognized: P.LIBPLIX_ORR_UNRECOGNIZED
});

exports.MARKING_MODE_CHECKING_STATUS = table({
    blocked: P.LIBPLIX_MCS_BLOCK,
    noImcForCheck: P.LIBPLIX_MCS_NO_MARK_FOR_CHECK,
    receivedImc: P.LIBPLIX_MCS_MARK_RECEIVE_B1,
    requestedImcStatus: P.LIBPLIX_MCS_MARK_STATE_QUERY_B5,
    receivedImcStatus: P.LIBPLIX_MCS_MARK_STATE_ANSWER_B6
});

exports.NOTICE_FREE_MEMORY = table({
    less50: P.LIBPLIX_NFM_LESS_50_PERCENT,
    '50to80': P.LIBPLIX_NFM_FROM_50_TO_80_PERCENT,
    '80to90': P.LIBPLIX_NFM_FROM_80_TO_90_PERCENT,
    more90: P.LIBPLIX_NFM_MORE_90_PERCENT,
    outOfMemory: P.LIBPLIX_NFM_OUT_OF_MEMORY
});

exports.MARK_CHECKING_STATUS_IN_CASH = table({
    notExecuted: P.LIBPLIX_MCS_NOT_EXECUTED,
    executed: P.LIBPLIX_MCS_EXECUTED,
    completed: P.LIBPLIX_MCS_IS_OVER,
    recievedResult: P.LIBPLIX_MCS_RESULT_IS_RECIEVED
});

exports.MARK_CHECKING_TYPE_IN_CASH = table({
    modeStandAlone: P.LIBPLIX_MCT_AUTONOMOUS,
    waitForResult: P.LIBPLIX_MCT_WAIT_FOR_RESULT,
    notWaitForResult: P.LIBPLIX_MCT_RESULT_NOT_WAIT,
    notSendToServer: P.LIBPLIX_MCT_QUERY_NOT_SEND,
    notFormRequest: P.LIBPLIX_MCT_QUERY_NOT_FORM
});

exports.MARK_CHECKING_STAGE_IN_CASH = table({
    waitForTask: P.LIBPLIX_MCST_WAITING_FOR_TASK,
    openConnection: P.LIBPLIX_MCST_OPENING_CONNECTION,
    send: P.LIBPLIX_MCST_SENDING,
    waitForResult: P.LIBPLIX_MCST_WAITING_FOR_RESULT,
    getResult: P.LIBPLIX_MCST_GETTING_RESULT,
    decodeResult: P.LIBPLIX_MCST_DECODE_RESULT,
    completed: P.LIBPLIX_MCST_TASK_IS_OVER,
    waitForRepeat: P.LIBPLIX_MCST_WAITING_FOR_REPEAT
});

exports.REGISTRATION_POSITION_FORM = table({
    electronicAndPrint: P.LIBPLIX_RPF_ELECTRONIC_AND_PRINT,
    onlyElectronic: P.LIBPLIX_RPF_ONLY_ELECTRONIC,
    onlyPrint: P.LIBPLIX_RPF_ONLY_PRINT
});

function twoDigits(value) {
    return (value < 10 ? '0' : '') + value;
}

// Поля даты — настенное время ККТ (читаются UTC-геттерами); смещение —
// текущее смещение хоста для этой даты.
function dateToIsoString(date) {
    var offset = -date.getTimezoneOffset();
    var sign = offset >= 0 ? '+' : '-';
    offset = Math.abs(offset);
    return date.getUTCFullYear() + '-' + twoDigits(date.getUTCMonth() + 1) + '-' + twoDigits(date.getUTCDate()) +
        'T' + twoDigits(date.getUTCHours()) + ':' + twoDigits(date.getUTCMinutes()) + ':' +
        twoDigits(date.getUTCSeconds()) + sign + twoDigits(Math.floor(offset / 60)) + ':' + twoDigits(offset % 60);
}
exports.dateToIsoString = dateToIsoString;

// Коды, с которыми неудачная отмена открытого документа не мешает операции с ФН.
var NORMAL_CANCEL_ERRORS = [
    P.LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT,
    P.LIBPLIX_ERROR_INVALID_MODE,
    P.LIBPLIX_ERROR_MODE_BLOCKED,
    P.LIBPLIX_ERROR_SHIFT_EXPIRED,
    P.LIBPLIX_ERROR_OPEN_SHIFT_REPORT_INTERRUPTED,
    P.LIBPLIX_ERROR_CLOSE_FN_REPORT_INTERRUPTED,
    P.LIBPLIX_ERROR_BLOCKED_BY_REPORT_INTERRUPTION,
    P.LIBPLIX_ERROR_OFD_EXCHANGE_REPORT_INTERRUPTED,
    P.LIBPLIX_ERROR_CLOSE_RECEIPT_INTERRUPTED,
    P.LIBPLIX_ERROR_REGISTRATION_REPORT_INTERRUPTED,
    P.LIBPLIX_ERROR_REPORT_INTERRUPTED
];
exports.isNormalCancelError = function (code) {
    return NORMAL_CANCEL_ERRORS.indexOf(code) >= 0;
};

function fnQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, type);
    return Plix.fnQueryData() === 0;
}

function deviceQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, type);
    return Plix.queryData() === 0;
}

// Значение тега из ФН как текст; undefined, когда его не прочитать.
function tagText(tag) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_TAG_VALUE);
    Plix.setParam(Plix.LIBPLIX_PARAM_TAG_NUMBER, tag);
    if (Plix.fnQueryData() !== 0) return undefined;
    return Plix.getParamString(Plix.LIBPLIX_PARAM_TAG_VALUE);
}

// Регистрационный номер, адрес сайта ФНС и номер ФН — общие для всех ответов.
function readStorageIdentity(fiscalParams) {
    if (fnQuery(Plix.LIBPLIX_FNDT_FN_INFO)) fiscalParams.fnNumber = Plix.getParamString(Plix.LIBPLIX_PARAM_SERIAL_NUMBER);
    var registrationNumber = tagText(1037);
    if (registrationNumber !== undefined) fiscalParams.registrationNumber = registrationNumber.trim();
}

function readDocumentFields(fiscalParams) {
    fiscalParams.fiscalDocumentNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER);
    fiscalParams.fiscalDocumentDateTime = dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_DATE_TIME));
    fiscalParams.fiscalDocumentSign = Plix.getParamString(Plix.LIBPLIX_PARAM_FISCAL_SIGN);
}

exports.getFiscalParams = function (forReceipt) {
    var fiscalParams = {};
    if (forReceipt) {
        if (fnQuery(Plix.LIBPLIX_FNDT_LAST_RECEIPT)) {
            fiscalParams.total = Plix.getParamDouble(Plix.LIBPLIX_PARAM_RECEIPT_SUM);
            readDocumentFields(fiscalParams);
        }
    } else if (fnQuery(Plix.LIBPLIX_FNDT_LAST_DOCUMENT)) {
        readDocumentFields(fiscalParams);
    }
    readStorageIdentity(fiscalParams);
    if (fnQuery(Plix.LIBPLIX_FNDT_SHIFT)) {
        fiscalParams.shiftNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_NUMBER);
        if (forReceipt) fiscalParams.fiscalReceiptNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_NUMBER);
    }
    var fnsUrl = tagText(1060);
    if (fnsUrl !== undefined) fiscalParams.fnsUrl = fnsUrl;
    return fiscalParams;
};

function deviceIsNonFiscal() {
    return deviceQuery(Plix.LIBPLIX_DT_STATUS) && !Plix.getParamBool(Plix.LIBPLIX_PARAM_FISCAL);
}

// Документ известен проверке и не допечатан; неизвестный — не «не напечатан».
function documentNotPrinted() {
    return Plix.checkDocumentClosed() === 0 && !Plix.getParamBool(Plix.LIBPLIX_PARAM_DOCUMENT_PRINTED);
}

exports.getWarnings = function () {
    var warnings = {};
    if (deviceIsNonFiscal()) warnings.nonFiscal = true;
    if (documentNotPrinted()) warnings.notPrinted = true;
    return warnings;
};

// Число из начала текста (после пробелов) или целая часть числа (дробь
// отбрасывается к нулю: -2.5 даёт -2); undefined, когда цифр нет.
function leadingInteger(value) {
    if (typeof value === 'number') {
        if (!isFinite(value)) return undefined;
        return value < 0 ? Math.ceil(value) : Math.floor(value);
    }
    var digits = /^\s*(\d+)/.exec(String(value));
    return digits ? parseInt(digits[1], 10) : undefined;
}

function parser(values) {
    return function (value) {
        if (typeof value === 'string' && Object.prototype.hasOwnProperty.call(values, value)) return values[value];
        return leadingInteger(value);
    };
}

exports.parseTaxType = parser(exports.TAX_TYPES);
exports.parsePaymentType = parser(exports.PAYMENT_TYPES);
exports.parsePaymentMethod = parser(exports.PAYMENT_METHODS);
exports.parsePaymentObject = parser(exports.PAYMENT_OBJECTS);
exports.parseMarkingCodeType = parser(exports.MARKING_CODE_TYPES);
exports.parseMarkingCodeTypeFfd_1_2 = parser(exports.MARKING_CODE_TYPES_1_2);
exports.parseMarkingEstimatedStatus = parser(exports.MARKING_ESTIMATED_STATUS);
exports.parseItemUnits = parser(exports.ITEM_UNITS);

exports.makeDotPath = function (path, newSection) {
    return typeof newSection === 'string' && newSection.length > 0 ? path + '.' + newSection : path;
};

function codeAndText(code, text) {
    return {code: Plix.getParamInt(code), description: Plix.getParamString(text)};
}

function getOfdExchangeErrors() {
    if (!fnQuery(Plix.LIBPLIX_FNDT_ERRORS)) return {};
    return {
        fnCommandCode: Plix.getParamInt(Plix.LIBPLIX_PARAM_COMMAND_CODE),
        documentNumber: Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER),
        fn: codeAndText(Plix.LIBPLIX_PARAM_FN_ERROR, Plix.LIBPLIX_PARAM_FN_ERROR_TEXT),
        network: codeAndText(Plix.LIBPLIX_PARAM_NETWORK_ERROR, Plix.LIBPLIX_PARAM_NETWORK_ERROR_TEXT),
        ofd: codeAndText(Plix.LIBPLIX_PARAM_OFD_ERROR, Plix.LIBPLIX_PARAM_OFD_ERROR_TEXT),
        lastSuccessConnectionDateTime: dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_DATE_TIME))
    };
}
exports.getOfdExchangeErrors = getOfdExchangeErrors;

// Счётчики ФН есть только с формата 1.1.
function countersSupported() {
    return fnQuery(Plix.LIBPLIX_FNDT_FFD_VERSIONS) &&
        Plix.getParamInt(Plix.LIBPLIX_PARAM_DEVICE_FFD_VERSION) >= Plix.LIBPLIX_FFD_1_1;
}

var RECEIPT_TYPE_NAMES = [
    [P.LIBPLIX_RT_SELL, 'sell'],
    [P.LIBPLIX_RT_SELL_RETURN, 'sellReturn'],
    [P.LIBPLIX_RT_BUY, 'buy'],
    [P.LIBPLIX_RT_BUY_RETURN, 'buyReturn']
];

function receiptTypeName(type) {
    for (var i = 0; i < RECEIPT_TYPE_NAMES.length; ++i)
        if (RECEIPT_TYPE_NAMES[i][0] === type) return RECEIPT_TYPE_NAMES[i][1];
    return undefined;
}

function getFnTotals() {
    if (!countersSupported()) return null;
    if (!deviceQuery(Plix.LIBPLIX_DT_SHIFT_STATE)) return Plix.error();
    var countersType = Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_STATE) === Plix.LIBPLIX_SS_OPENED ?
        Plix.LIBPLIX_FNCT_SHIFT : Plix.LIBPLIX_FNCT_NON_NULLABLE;
    var totals = {};
    for (var i = 0; i < RECEIPT_TYPE_NAMES.length; ++i) {
        Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_TYPE, RECEIPT_TYPE_NAMES[i][0]);
        Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_TOTALS);
        Plix.setParam(Plix.LIBPLIX_PARAM_FN_COUNTERS_TYPE, countersType);
        Plix.fnQueryData();
        totals[RECEIPT_TYPE_NAMES[i][1]] = {
            receipts: Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPTS_COUNT),
            corrections: Plix.getParamInt(Plix.LIBPLIX_PARAM_CORRECTIONS_COUNT),
            receiptsSum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_RECEIPTS_SUM),
            correctionsSum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_CORRECTIONS_SUM),
            cashSum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_PAYMENTS_SUM_CASH),
            noncashSum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_PAYMENTS_SUM_ELECTRONICALLY),
            prepaidSum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_PAYMENTS_SUM_PREPAID),
            creditSum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_PAYMENTS_SUM_CREDIT),
            barterSum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_PAYMENTS_SUM_OTHER),
            vat20Sum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_TAXES_SUM_VAT20),
            vat10Sum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_TAXES_SUM_VAT10),
            vat120Sum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_TAXES_SUM_VAT120),
            vat110Sum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_TAXES_SUM_VAT110),
            vat0Sum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_TAXES_SUM_VAT0),
            vatNoSum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_TAXES_SUM_NO)
        };
    }
    return totals;
}
exports.getFnTotals = getFnTotals;

// Счётчики из набора записей: итоги начала и по объекту на тип чека.
function readCounterRecords(recordsType, countersType, readRecord) {
    Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_TYPE, recordsType);
    if (countersType !== undefined) Plix.setParam(Plix.LIBPLIX_PARAM_FN_COUNTERS_TYPE, countersType);
    Plix.beginReadRecords();
    var recordsId = Plix.getParamString(Plix.LIBPLIX_PARAM_RECORDS_ID);
    var counters = {};
    if (countersType !== undefined) counters.shiftNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_NUMBER);
    counters.countAll = Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPTS_COUNT);
    for (;;) {
        Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_ID, recordsId);
        if (Plix.readNextRecord() !== Plix.LIBPLIX_OK) break;
        var name = receiptTypeName(Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_TYPE));
        if (name !== undefined) counters[name] = readRecord();
    }
    Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_ID, recordsId);
    Plix.endReadRecords();
    return counters;
}

function getFnQuantityCounters() {
    if (!countersSupported()) return null;
    return readCounterRecords(Plix.LIBPLIX_RT_FN_QUANTITY_COUNTERS, Plix.LIBPLIX_FNCT_NON_NULLABLE, function () {
        return {
            count: Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPTS_COUNT),
            corrections: Plix.getParamInt(Plix.LIBPLIX_PARAM_CORRECTIONS_COUNT)
        };
    });
}
exports.getFnQuantityCounters = getFnQuantityCounters;

function getFnUnsentDocsCounters() {
    if (!countersSupported()) return null;
    return readCounterRecords(Plix.LIBPLIX_RT_FN_UNSENT_DOCS_COUNTERS, undefined, function () {
        return {
            count: Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPTS_COUNT),
            sum: Plix.getParamDouble(Plix.LIBPLIX_PARAM_RECEIPTS_SUM)
        };
    });
}
exports.getFnUnsentDocsCounters = getFnUnsentDocsCounters;

var DOCUMENT_RECEIPT = 'receipt';
var DOCUMENT_CLOSE_SHIFT = 'closeShift';
var DOCUMENT_EXCHANGE_STATUS = 'exchangeStatus';

function documentKind(type) {
    switch (type) {
        case Plix.LIBPLIX_FN_DOC_RECEIPT:
        case Plix.LIBPLIX_FN_DOC_BSO:
        case Plix.LIBPLIX_FN_DOC_CORRECTION:
        case Plix.LIBPLIX_FN_DOC_BSO_CORRECTION:
            return DOCUMENT_RECEIPT;
        case Plix.LIBPLIX_FN_DOC_CLOSE_SHIFT:
            return DOCUMENT_CLOSE_SHIFT;
        case Plix.LIBPLIX_FN_DOC_EXCHANGE_STATUS:
            return DOCUMENT_EXCHANGE_STATUS;
        default:
            return undefined;
    }
}

// Последний документ: номер чека в смене, число чеков и состояние обмена
// берутся из текущего состояния ФН.
function readLastDocument(kind, fiscalParams, warnings, status) {
    if (documentNotPrinted()) warnings.notPrinted = true;
    if (fnQuery(Plix.LIBPLIX_FNDT_SHIFT)) {
        fiscalParams.shiftNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_NUMBER);
        if (kind === DOCUMENT_RECEIPT) fiscalParams.fiscalReceiptNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_NUMBER);
    }
    if (kind === DOCUMENT_CLOSE_SHIFT && fnQuery(Plix.LIBPLIX_FNDT_SHIFT))
        fiscalParams.receiptsCount = Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_NUMBER);
    if (kind === DOCUMENT_EXCHANGE_STATUS && fnQuery(Plix.LIBPLIX_FNDT_OFD_EXCHANGE_STATUS)) {
        status.notSentCount = Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENTS_COUNT);
        status.notSentFirstDocDateTime = dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_DATE_TIME));
        status.notSentFirstDocNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER);
    }
}

// Более ранний документ: значения из его собственных записей TLV; после трёх
// неудачных попыток остаются значения по умолчанию.
function readEarlierDocument(number, kind, fiscalParams, status) {
    if (kind === DOCUMENT_RECEIPT) {
        fiscalParams.shiftNumber = 0;
        fiscalParams.fiscalReceiptNumber = 0;
    } else if (kind === DOCUMENT_CLOSE_SHIFT) {
        fiscalParams.receiptsCount = 0;
    } else {
        fiscalParams.shiftNumber = 0;
    }
    if (kind === DOCUMENT_EXCHANGE_STATUS) {
        status.notSentCount = 0;
        status.notSentFirstDocNumber = 0;
        status.notSentFirstDocDateTime = dateToIsoString(new Date(0));
    }
    for (var attempt = 0; attempt < 3; ++attempt) {
        Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_TYPE, Plix.LIBPLIX_RT_FN_DOCUMENT_TLVS);
        Plix.setParam(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER, number);
        if (Plix.beginReadRecords() !== 0) {
            // Прерванный запрос к ФН проходит, если дать ему время.
            if (Plix.errorCode() === Plix.LIBPLIX_ERROR_FN_QUERY_INTERRUPTED) sleep(300);
            continue;
        }
        var recordsId = Plix.getParamString(Plix.LIBPLIX_PARAM_RECORDS_ID);
        for (;;) {
            Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_ID, recordsId);
            if (Plix.readNextRecord() !== Plix.LIBPLIX_OK) break;
            switch (Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_NUMBER)) {
                case 1038:
                    fiscalParams.shiftNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_VALUE);
                    break;
                case 1042:
                    fiscalParams.fiscalReceiptNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_VALUE);
                    break;
                case 1097:
                    status.notSentCount = Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_VALUE) + 1;
                    break;
                case 1116:
                    status.notSentFirstDocNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_VALUE);
                    break;
                case 1098:
                    status.notSentFirstDocDateTime = dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_TAG_VALUE));
                    break;
                case 1118:
                    fiscalParams.receiptsCount = Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_VALUE);
                    break;
            }
        }
        Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_ID, recordsId);
        Plix.endReadRecords();
        break;
    }
}

// Результат фискального документа по номеру или последнего; этим же ответом
// веб-сервер восстанавливает запрос, документ которого уже сделан.
exports.getFiscalDocumentResult = function (number, recovery) {
    var warnings = {recovered: recovery};
    var nonFiscal = deviceIsNonFiscal();
    if (nonFiscal) warnings.nonFiscal = true;
    if (!fnQuery(Plix.LIBPLIX_FNDT_LAST_DOCUMENT))
        return nonFiscal ? Plix.ok({fiscalParams: {}, warnings: warnings}) : Plix.error();
    var last = Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER);
    if (number === undefined || number < 0 || number === last) number = last;
    else if (number > last) return Plix.result(Plix.LIBPLIX_ERROR_FN_NO_MORE_DATA);
    var isLast = number === last;

    var fiscalParams = {fiscalDocumentNumber: number};
    readStorageIdentity(fiscalParams);
    var fnsUrl = tagText(1060);
    if (fnsUrl !== undefined) fiscalParams.fnsUrl = fnsUrl;

    var kind;
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_DOCUMENT_BY_NUMBER);
    Plix.setParam(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER, number);
    if (Plix.fnQueryData() === 0) {
        readDocumentFields(fiscalParams);
        var type = Plix.getParamInt(Plix.LIBPLIX_PARAM_FN_DOCUMENT_TYPE);
        kind = documentKind(type);
        if (kind === DOCUMENT_RECEIPT) fiscalParams.total = Plix.getParamDouble(1020);
        if (type === Plix.LIBPLIX_FN_DOC_CLOSE_SHIFT || type === Plix.LIBPLIX_FN_DOC_OPEN_SHIFT)
            fiscalParams.shiftNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_NUMBER);
    }

    var status = {};
    if (isLast) readLastDocument(kind, fiscalParams, warnings, status);
    else readEarlierDocument(number, kind, fiscalParams, status);

    var answer = {fiscalParams: fiscalParams, warnings: warnings};
    if (kind === DOCUMENT_EXCHANGE_STATUS) {
        answer.errors = getOfdExchangeErrors();
        answer.status = status;
        var totals = getFnTotals();
        if (totals !== null) fiscalParams.fnTotals = totals;
        var quantities = getFnQuantityCounters();
        if (quantities !== null) fiscalParams.fnQuantityCounters = quantities;
        var unsent = getFnUnsentDocsCounters();
        if (unsent !== null) fiscalParams.fnUnsentDocsCounters = unsent;
    }
    return Plix.ok(answer);
};

exports.extractKeyValue = function (values, value) {
    var keys = values.keyOrder || Object.keys(values);
    for (var i = 0; i < keys.length; ++i)
        if (values[keys[i]] === value) return keys[i];
    return '';
};

var ERROR_NAMES = {};
ERROR_NAMES[P.LIBPLIX_ERROR_MARKING_CODE_VALIDATION_IN_PROGRESS] = 'imcCheckIsRun';
ERROR_NAMES[P.LIBPLIX_ERROR_OFD_EXCHANGE] = 'serverNoConnect';
ERROR_NAMES[P.LIBPLIX_ERROR_MARKING_CODE_VALIDATION_CANCELED] = 'imcCheckBreak';
ERROR_NAMES[P.LIBPLIX_ERROR_INVALID_STATE] = 'imcCheckWrongState';
ERROR_NAMES[P.LIBPLIX_ERROR_MARK_CHECK_TIMEOUT_EXPIRED] = 'responseTimeout';
ERROR_NAMES[P.LIBPLIX_ERROR_NO_MARKING_CODE_IN_TABLE] = 'noImcInTable';

exports.driverErrorObject = function (code, description) {
    var object = code !== undefined ?
        {code: code, description: description} :
        {code: Plix.errorCode(), description: Plix.errorDescription()};
    if (Object.prototype.hasOwnProperty.call(ERROR_NAMES, object.code)) object.error = ERROR_NAMES[object.code];
    return object;
};
