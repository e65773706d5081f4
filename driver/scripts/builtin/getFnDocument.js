// Задание "getFnDocument": фискальный документ из ФН по номеру как набор
// тегов. Когда ФН не отдаёт записи документа, ответ собирается из краткой
// формы (запрос документа по номеру) с тегами по виду документа.
var utils = require('plix10_utils');
var validators = require('plix10_validators');

function validate(task) {
    validators.mustNumber(task.fiscalDocumentNumber, 'fiscalDocumentNumber');
    validators.mustBooleanOrMissing(task.withRawData, 'withRawData');
}

function validateTask(task) {
    return validators.validateTask(validate, task);
}

var DOCUMENT_TYPE_NAMES = {};
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_REGISTRATION] = 'registration';
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_REREGISTRATION] = 'changeRegistrationParameters';
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_CLOSE_FN] = 'closeArchive';
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_EXCHANGE_STATUS] = 'ofdExchangeStatus';
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_OPEN_SHIFT] = 'openShift';
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_CLOSE_SHIFT] = 'closeShift';
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_RECEIPT] = 'receipt';
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_CORRECTION] = 'receiptCorrection';
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_BSO] = 'bso';
DOCUMENT_TYPE_NAMES[Plix.LIBPLIX_FN_DOC_BSO_CORRECTION] = 'bsoCorrection';

function isReceipt(type) {
    return type === Plix.LIBPLIX_FN_DOC_RECEIPT || type === Plix.LIBPLIX_FN_DOC_CORRECTION ||
        type === Plix.LIBPLIX_FN_DOC_BSO || type === Plix.LIBPLIX_FN_DOC_BSO_CORRECTION;
}

function fnQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, type);
    return Plix.fnQueryData() === 0;
}

function hexText(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; ++i) text += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
    return text.toUpperCase();
}

// Значение тега по его типу; undefined — тип, которого в ответе нет.
function tagValue(type, bytes, readNested) {
    switch (type) {
        case Plix.LIBPLIX_TAG_TYPE_BITS:
        case Plix.LIBPLIX_TAG_TYPE_BYTE:
        case Plix.LIBPLIX_TAG_TYPE_UINT_16:
        case Plix.LIBPLIX_TAG_TYPE_UINT_32:
            return Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_VALUE);
        case Plix.LIBPLIX_TAG_TYPE_VLN:
        case Plix.LIBPLIX_TAG_TYPE_FVLN:
            return Plix.getParamDouble(Plix.LIBPLIX_PARAM_TAG_VALUE);
        case Plix.LIBPLIX_TAG_TYPE_BOOL:
            return Plix.getParamBool(Plix.LIBPLIX_PARAM_TAG_VALUE);
        case Plix.LIBPLIX_TAG_TYPE_ARRAY:
            return hexText(bytes);
        case Plix.LIBPLIX_TAG_TYPE_STRING:
            return Plix.getParamString(Plix.LIBPLIX_PARAM_TAG_VALUE).trim();
        case Plix.LIBPLIX_TAG_TYPE_UNIX_TIME:
            return utils.dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_TAG_VALUE));
        case Plix.LIBPLIX_TAG_TYPE_STLV:
            return readNested(bytes);
        default:
            return undefined;
    }
}

function storeTag(tlv, number, value, repeatable) {
    if (value === undefined) return;
    var key = String(number);
    if (!repeatable) {
        tlv[key] = value;
    } else if (Array.isArray(tlv[key])) {
        tlv[key].push(value);
    } else {
        tlv[key] = [value];
    }
}

// Записи одного набора по порядку. Значения составного тега читаются своим
// набором записей; в сырые данные идут только записи верхнего уровня: в них
// вложенные записи уже лежат целиком.
function readRecordSet(recordsId, tlv, rawRecords) {
    for (;;) {
        Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_ID, recordsId);
        if (Plix.readNextRecord() !== 0) break;
        var number = Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_NUMBER);
        var type = Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_TYPE);
        var repeatable = Plix.getParamBool(Plix.LIBPLIX_PARAM_TAG_IS_REPEATABLE);
        var bytes = Plix.getParamByteArray(Plix.LIBPLIX_PARAM_TAG_VALUE);
        if (rawRecords) rawRecords.push({number: number, bytes: bytes});
        storeTag(tlv, number, tagValue(type, bytes, readComposite), repeatable);
    }
    Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_ID, recordsId);
    Plix.endReadRecords();
}

function readComposite(bytes) {
    Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_TYPE, Plix.LIBPLIX_RT_PARSE_COMPLEX_ATTR);
    Plix.setParam(Plix.LIBPLIX_PARAM_TAG_VALUE, bytes);
    Plix.beginReadRecords();
    var nested = {};
    readRecordSet(Plix.getParamString(Plix.LIBPLIX_PARAM_RECORDS_ID), nested, null);
    return nested;
}

// Каждая запись: номер тега и длина значения по 2 байта little-endian, затем значение.
function rawDataText(rawRecords) {
    var size = 0;
    for (var i = 0; i < rawRecords.length; ++i) size += 4 + rawRecords[i].bytes.length;
    var raw = new Uint8Array(size);
    var at = 0;
    for (var j = 0; j < rawRecords.length; ++j) {
        var record = rawRecords[j];
        var length = record.bytes.length;
        raw[at++] = record.number & 0xFF;
        raw[at++] = (record.number >> 8) & 0xFF;
        raw[at++] = length & 0xFF;
        raw[at++] = (length >> 8) & 0xFF;
        for (var k = 0; k < length; ++k) raw[at++] = record.bytes[k];
    }
    return Duktape.enc('base64', raw);
}

function readTags(tlv, tags, read) {
    for (var i = 0; i < tags.length; ++i) tlv[String(tags[i])] = read(tags[i]);
}

function integer(id) {
    return Plix.getParamInt(id);
}

function flag(id) {
    return Plix.getParamBool(id);
}

function trimmedText(id) {
    return Plix.getParamString(id).trim();
}

function dateText(id) {
    return utils.dateToIsoString(Plix.getParamDateTime(id));
}

// Теги краткой формы по виду документа: они приходят выходными параметрами
// с номерами тегов.
function readShortFormTags(type, ffdVersion, tlv) {
    switch (type) {
        case Plix.LIBPLIX_FN_DOC_REGISTRATION:
        case Plix.LIBPLIX_FN_DOC_REREGISTRATION:
            readTags(tlv, [1018, 1037], trimmedText);
            readTags(tlv, [1062], integer);
            readTags(tlv, [1056, 1002, 1001, 1109, 1110, 1108], flag);
            if (ffdVersion >= Plix.LIBPLIX_FFD_1_1) {
                readTags(tlv, [1017], trimmedText);
                readTags(tlv, [1207, 1193, 1126, 1221], flag);
            }
            if (type === Plix.LIBPLIX_FN_DOC_REREGISTRATION)
                readTags(tlv, [ffdVersion >= Plix.LIBPLIX_FFD_1_1 ? 1205 : 1101], integer);
            break;
        case Plix.LIBPLIX_FN_DOC_CLOSE_FN:
            readTags(tlv, [1018, 1037], trimmedText);
            break;
        case Plix.LIBPLIX_FN_DOC_EXCHANGE_STATUS:
            readTags(tlv, [1097], integer);
            readTags(tlv, [1098], dateText);
            break;
        case Plix.LIBPLIX_FN_DOC_OPEN_SHIFT:
        case Plix.LIBPLIX_FN_DOC_CLOSE_SHIFT:
            readTags(tlv, [1038], integer);
            break;
        default:
            if (isReceipt(type)) readTags(tlv, [1054, 1020], integer);
            break;
    }
}

// QR-код чека: дата и время до минут, сумма, номер ФН, номер документа,
// фискальный признак и признак расчёта. Отсутствующий тег оставляет своё
// поле пустым: из-за строки QR-кода задание не проваливается.
function qrLine(tlv, sum, sign) {
    var fnNumber = tlv['1041'];
    if (typeof fnNumber !== 'string') {
        fnQuery(Plix.LIBPLIX_FNDT_FN_INFO);
        fnNumber = Plix.getParamString(Plix.LIBPLIX_PARAM_SERIAL_NUMBER);
    }
    var dateTime = typeof tlv['1012'] === 'string' ? tlv['1012'].replace(/[:\-]/g, '').substring(0, 13) : '';
    var text = function (value) { return value === undefined ? '' : String(value); };
    return 't=' + dateTime + '&s=' + (typeof sum === 'number' ? sum.toFixed(2) : '') + '&fn=' + fnNumber +
        '&i=' + text(tlv['1040']) + '&fp=' + text(sign) + '&n=' + text(tlv['1054']);
}

// В полной форме тег 1077 — шесть байт фискального признака документа;
// сам признак — последние четыре.
function fullFormSign(tlv) {
    var hex = tlv['1077'];
    if (typeof hex !== 'string' || hex.length <= 4) return undefined;
    var sign = parseInt(hex.substring(4), 16);
    return isNaN(sign) ? undefined : sign;
}

function execute(task) {
    var withRawData = task.withRawData === true;
    Plix.setParam(Plix.LIBPLIX_PARAM_RECORDS_TYPE, Plix.LIBPLIX_RT_FN_DOCUMENT_TLVS);
    Plix.setParam(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER, task.fiscalDocumentNumber);
    Plix.beginReadRecords();
    var code = Plix.errorCode();

    var tlv = {};
    var rawRecords = [];
    var type;
    var sum;
    var sign;
    var isShort = code === Plix.LIBPLIX_ERROR_NO_MORE_DATA || code === Plix.LIBPLIX_ERROR_FN_NO_MORE_DATA;
    if (isShort) {
        if (withRawData) return Plix.result(Plix.LIBPLIX_ERROR_FN_NO_MORE_DATA);
        if (!fnQuery(Plix.LIBPLIX_FNDT_FFD_VERSIONS)) return Plix.error();
        var ffdVersion = Plix.getParamInt(Plix.LIBPLIX_PARAM_DEVICE_FFD_VERSION);
        Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_DOCUMENT_BY_NUMBER);
        Plix.setParam(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER, task.fiscalDocumentNumber);
        if (Plix.fnQueryData() !== 0) return Plix.error();
        type = Plix.getParamInt(Plix.LIBPLIX_PARAM_FN_DOCUMENT_TYPE);
        tlv['1012'] = dateText(Plix.LIBPLIX_PARAM_DATE_TIME);
        tlv['1040'] = Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER);
        // Здесь признак — только свои четыре байта: в QR-код идёт он сам.
        sign = Plix.getParamInt(Plix.LIBPLIX_PARAM_FISCAL_SIGN);
        tlv['1077'] = sign.toString(16).toUpperCase();
        readShortFormTags(type, ffdVersion, tlv);
        // Тег 1020 краткой формы — целое; в QR-код идёт сумма с копейками.
        if (isReceipt(type)) sum = Plix.getParamDouble(1020);
    } else if (code === 0) {
        type = Plix.getParamInt(Plix.LIBPLIX_PARAM_FN_DOCUMENT_TYPE);
        readRecordSet(Plix.getParamString(Plix.LIBPLIX_PARAM_RECORDS_ID), tlv, rawRecords);
        sum = tlv['1020'];
        sign = fullFormSign(tlv);
    } else {
        return Plix.error();
    }

    tlv['short'] = isShort;
    if (Object.prototype.hasOwnProperty.call(DOCUMENT_TYPE_NAMES, type))
        tlv.fiscalDocumentType = DOCUMENT_TYPE_NAMES[type];
    if (isReceipt(type)) tlv.qr = qrLine(tlv, sum, sign);

    var answer = {documentTLV: tlv};
    if (withRawData) answer.rawData = rawDataText(rawRecords);
    return Plix.ok(answer);
}
