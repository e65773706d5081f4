// Чек прихода, расхода и возвратов: проверка JSON-документа, оценка его
// размера и проведение чека ровно той последовательностью вызовов драйвера,
// какую сделал бы сам пользователь. Открытый чек после любой ошибки, в том
// числе после исключения, отменяется до ответа.
var utils = require('plix10_utils');
var validators = require('plix10_validators');
var items = require('plix10_items');

var v = validators;
var IGNORE = Plix.IGNORE_IF_EMPTY;
var isMissing = validators.isMissing;

var DATE = /^\d{4}[\s\S]\d{2}[\s\S]\d{2}$/;
var DATE_TIME = /^\d{4}[\s\S]\d{2}[\s\S]\d{2} \d{2}:\d{2}:\d{2}$/;
var LEADING_DIGIT = /^\s*\d/;
var MARKING_TIMEOUT = 60000;
var MAX_SIZE = 32768;

// void 0, не undefined: имя undefined движок ищет по цепочке областей до
// глобального объекта, а проверка идёт на каждое поле каждой позиции.
function isGiven(value) {
    return value !== void 0 && value !== null;
}

// Два знака после запятой от точного значения двоичного числа, половина —
// вверх: 0.125 даёт 0.13, а 1.005 (чуть меньше 1.005) даёт 1.00. Так же
// округляет toFixed.
function round2(value) {
    return parseFloat(Number(value).toFixed(2));
}
exports.round2 = round2;

// ---------------------------------------------------------------- проверка

function checkEach(list, name, check) {
    if (!Array.isArray(list)) return;
    // Ни одной функции на элемент: большой чек оставил бы сборщику по одной
    // на каждую позицию.
    for (var i = 0; i < list.length; ++i) v.withIndexPrefix(name, i, check, list[i]);
}

function checkBarcode(item) {
    if (v.isOverlayFor1006(item.overlay)) v.validateBarcode1006Item(item);
    v.validateBarcodeItem(item);
}

function checkReceiptItem(item) {
    v.mustString(item.type, 'type');
    switch (item.type) {
        case 'position':
            v.validatePositionItem(item);
            break;
        case 'text':
            v.validateTextItem(item);
            break;
        case 'barcode':
            checkBarcode(item);
            break;
        case 'pictureFromMemory':
            v.validatePictureFromMemoryItem(item);
            break;
        case 'pixels':
            v.validatePixelsItem(item);
            break;
        case 'userAttribute':
            v.validateUserAttributeItem(item);
            break;
        case 'additionalAttribute':
            v.validateAdditionalAttributeItem(item);
            break;
    }
}

// Коррекция старого вида несёт в items только реквизиты.
function checkAttributeItem(item) {
    v.mustString(item.type, 'type');
    if (item.type === 'userAttribute') v.validateUserAttributeItem(item);
    else if (item.type === 'additionalAttribute') v.validateAdditionalAttributeItem(item);
}

// Объект или отсутствует; true, когда есть поля, которые надо проверить.
function isObjectToCheck(field, name) {
    if (isMissing(field)) return false;
    if (typeof field !== 'object') v.mustObjectOrMissing(field, name);
    return true;
}

var CLIENT_FIELDS = ['emailOrPhone', 'name', 'vatin', 'birthDate', 'citizenship', 'identityDocumentCode',
    'identityDocumentData', 'address'];
var CLIENT_PATHS = ['clientInfo.emailOrPhone', 'clientInfo.name', 'clientInfo.vatin', 'clientInfo.birthDate',
    'clientInfo.citizenship', 'clientInfo.identityDocumentCode', 'clientInfo.identityDocumentData', 'clientInfo.address'];

function checkPayment(payment) {
    v.mustString(payment.type, 'type');
    if (!Object.prototype.hasOwnProperty.call(utils.PAYMENT_TYPES, payment.type) && !LEADING_DIGIT.test(payment.type))
        throw new v.InvalidJsonValueError('type', payment.type);
    v.mustNumber(payment.sum, 'sum');
    v.mustArrayOrMissing(payment.printItems, 'printItems');
    if (Array.isArray(payment.printItems)) v.validatePrePostItems(payment.printItems, 'printItems');
}

function checkPaymentAddInfo(info) {
    v.mustNumber(info.sum, 'sum');
    v.mustNumber(info.paymentMethod, 'paymentMethod');
    v.mustString(info.electronicallyId, 'electronicallyId');
    v.mustStringOrMissing(info.electronicallyAddInfo, 'electronicallyAddInfo');
}

function checkTax(tax) {
    v.mustStringValues(tax.type, 'type', Object.keys(utils.TAX_TYPES));
    v.mustNumber(tax.sum, 'sum');
}

// Проверка поля документа по имени; чек и коррекция перечисляют свои поля.
// Одна функция на все поля, а не по функции на каждое: модуль загружается в
// каждое окружение задания, и каждая функция модуля там чего-то стоит.
function checkField(name, task) {
    var i;
    switch (name) {
        case 'checkSize':
        case 'ignoreNonFiscalPrintErrors':
        case 'electronically':
        case 'mergePositions':
        case 'useVAT18':
        case 'validateMarkingCodes':
        case 'internet':
            v.mustBooleanOrMissing(task[name], name);
            return;
        case 'paymentsPlace':
        case 'paymentsAddress':
        case 'machineNumber':
            v.mustStringOrMissing(task[name], name);
            return;
        // Кассир и печать до и после документа проверяются как в заданиях смены.
        case 'operator':
        case 'preItems':
        case 'postItems':
            items.validateCommonFields(task, [name]);
            return;
        case 'taxationType':
            v.mustStringOrMissingValues(task.taxationType, 'taxationType', Object.keys(utils.TAXATION_TYPES));
            return;
        case 'total':
            v.mustNumberOrMissing(task.total, 'total');
            return;
        case 'clientInfo':
            if (!isObjectToCheck(task.clientInfo, 'clientInfo')) return;
            for (i = 0; i < CLIENT_FIELDS.length; ++i) v.mustStringOrMissing(task.clientInfo[CLIENT_FIELDS[i]], CLIENT_PATHS[i]);
            return;
        case 'operationInfo':
            if (!isObjectToCheck(task.operationInfo, 'operationInfo')) return;
            var info = task.operationInfo;
            v.mustNumberOrMissing(info.id, 'operationInfo.id');
            v.mustStringOrMissing(info.data, 'operationInfo.data');
            v.mustStringOrMissing(info.dateTime, 'operationInfo.dateTime');
            if (typeof info.dateTime === 'string' && !DATE_TIME.test(info.dateTime))
                throw new v.InvalidJsonValueError('operationInfo.dateTime', info.dateTime);
            return;
        case 'industryInfo':
            v.mustArrayOrMissing(task.industryInfo, 'industryInfo');
            if (!Array.isArray(task.industryInfo)) return;
            for (i = 0; i < task.industryInfo.length; ++i) {
                var industry = task.industryInfo[i] || {};
                v.mustStringOrMissing(industry.fois, 'industryInfo.fois');
                v.mustStringOrMissing(industry.number, 'industryInfo.number');
                v.mustStringOrMissing(industry.industryAttribute, 'industryInfo.industryAttribute');
                v.mustStringOrMissing(industry.date, 'industryInfo.date');
                if (typeof industry.date === 'string') {
                    if (!DATE.test(industry.date)) throw new v.InvalidJsonValueError('industryInfo.date', industry.date);
                    // В реквизит дата идёт как ДД.ММ.ГГГГ.
                    industry.date = industry.date.split('.').reverse().join('.');
                }
            }
            return;
        case 'companyInfo':
            if (isObjectToCheck(task.companyInfo, 'companyInfo'))
                v.mustStringOrMissing(task.companyInfo.email, 'companyInfo.email');
            return;
        case 'agentInfo':
            v.mustObjectOrMissingValidator(task.agentInfo, 'agentInfo', v.validateAgentInfo);
            return;
        case 'supplierInfo':
            v.mustObjectOrMissingValidator(task.supplierInfo, 'supplierInfo', v.validateSupplierInfo);
            return;
        case 'salesNotice':
            v.mustObjectOrMissingValidator(task.salesNotice, 'salesNotice', v.validateSalesNotice);
            return;
        case 'items':
            v.mustArray(task.items, 'items');
            checkEach(task.items, 'items', checkReceiptItem);
            return;
        case 'attributeItems':
            v.mustArrayOrMissing(task.items, 'items');
            checkEach(task.items, 'items', checkAttributeItem);
            return;
        case 'payments':
            v.mustArray(task.payments, 'payments');
            checkEach(task.payments, 'payments', checkPayment);
            return;
        case 'paymentsAddInfo':
            v.mustArrayOrMissing(task.paymentsAddInfo, 'paymentsAddInfo');
            checkEach(task.paymentsAddInfo, 'paymentsAddInfo', checkPaymentAddInfo);
            return;
        case 'taxes':
            v.mustArrayOrMissing(task.taxes, 'taxes');
            checkEach(task.taxes, 'taxes', checkTax);
            return;
        case 'customParameters':
            v.mustArrayOrMissing(task.customParameters, 'customParameters');
            if (!Array.isArray(task.customParameters)) return;
            for (i = 0; i < task.customParameters.length; ++i) {
                var parameter = task.customParameters[i] || {};
                v.mustNumber(parameter.id, 'customParameters.id');
                v.mustString(parameter.value, 'customParameters.value');
            }
            return;
        default:
            throw new TypeError('unknown field check: ' + name);
    }
}

// Поля после кассира, общие для чека и коррекции нового вида.
var RECEIPT_BODY = ['ignoreNonFiscalPrintErrors', 'electronically', 'mergePositions', 'useVAT18', 'taxationType',
    'paymentsPlace', 'paymentsAddress', 'machineNumber', 'total', 'validateMarkingCodes', 'internet', 'clientInfo',
    'operationInfo', 'industryInfo', 'companyInfo', 'agentInfo', 'supplierInfo', 'items', 'payments', 'taxes',
    'preItems', 'postItems', 'customParameters'];
exports.RECEIPT_BODY = RECEIPT_BODY;

var RECEIPT_FIELDS = ['operator', 'checkSize'].concat(RECEIPT_BODY);
RECEIPT_FIELDS.splice(RECEIPT_FIELDS.indexOf('items'), 0, 'salesNotice');
RECEIPT_FIELDS.splice(RECEIPT_FIELDS.indexOf('taxes'), 0, 'paymentsAddInfo');

// `extra` — проверки полей по именам, которые заменяют здешние.
function checkFields(task, names, extra) {
    for (var i = 0; i < names.length; ++i) {
        var own = extra && extra[names[i]];
        if (own) own(task);
        else checkField(names[i], task);
    }
}
exports.checkFields = checkFields;

// Обычный чек — из частых полей, каждое своего вида, с обычными позициями,
// текстами и оплатами — прошёл бы все проверки полей, ничего в нём не
// поменяв и не спросив ККТ; его проверяет один проход по его полям. Всё
// остальное, в том числе любая ошибка, идёт полной проверкой по порядку, с
// её путями и текстами. Чек проверяется дважды: заданием и при проведении.
var PLAIN_RECEIPT_FIELDS = {
    type: 'any', operator: 'operator', items: 'items', payments: 'payments', taxes: 'taxes',
    taxationType: 'taxationType', total: 'number', clientInfo: 'clientInfo', companyInfo: 'companyInfo',
    checkSize: 'boolean', ignoreNonFiscalPrintErrors: 'boolean', electronically: 'boolean', mergePositions: 'boolean',
    useVAT18: 'boolean', validateMarkingCodes: 'boolean', internet: 'boolean', paymentsPlace: 'string',
    paymentsAddress: 'string', machineNumber: 'string'
};

function isPlainObject(value) {
    return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isStringOrAbsent(value) {
    return value === void 0 || typeof value === 'string';
}

// Имя поля не из таблицы (в том числе унаследованное, вроде "constructor")
// даёт вид, которого нет среди вариантов, и полную проверку. Проверки
// списков написаны здесь же, а не функциями на каждый: модуль загружается в
// каждое окружение задания.
function isPlainReceipt(task) {
    if (!Array.isArray(task.items) || !Array.isArray(task.payments)) return false;
    var names = Object.keys(task);
    for (var i = 0; i < names.length; ++i) {
        var value = task[names[i]];
        var j;
        switch (PLAIN_RECEIPT_FIELDS[names[i]]) {
            case 'any':
                break;
            case 'items':
                for (j = 0; j < value.length; ++j) {
                    var item = value[j];
                    if (typeof item !== 'object' || item === null) return false;
                    if (item.type === 'position' ? !v.isPlainPosition(item) : item.type !== 'text' || !v.isPlainTextItem(item))
                        return false;
                }
                break;
            case 'payments':
                // Печать при оплате может спросить ККТ о шаблонах: такая оплата не обычная.
                for (j = 0; j < value.length; ++j) {
                    var payment = value[j];
                    if (typeof payment !== 'object' || payment === null || typeof payment.type !== 'string' ||
                        typeof payment.sum !== 'number' || payment.printItems !== void 0)
                        return false;
                    if (!v.isTableName(payment.type, utils.PAYMENT_TYPES) && !LEADING_DIGIT.test(payment.type)) return false;
                }
                break;
            case 'operator':
                if (!isPlainObject(value) || typeof value.name !== 'string' || !isStringOrAbsent(value.vatin)) return false;
                break;
            case 'taxationType':
                if (!v.isTableName(value, utils.TAXATION_TYPES)) return false;
                break;
            case 'boolean':
                if (typeof value !== 'boolean') return false;
                break;
            case 'string':
                if (typeof value !== 'string') return false;
                break;
            case 'number':
                if (typeof value !== 'number') return false;
                break;
            case 'taxes':
                if (!Array.isArray(value)) return false;
                for (j = 0; j < value.length; ++j) {
                    var tax = value[j];
                    if (typeof tax !== 'object' || tax === null || !v.isTableName(tax.type, utils.TAX_TYPES) ||
                        typeof tax.sum !== 'number')
                        return false;
                }
                break;
            case 'clientInfo':
                if (!isPlainObject(value)) return false;
                for (j = 0; j < CLIENT_FIELDS.length; ++j)
                    if (!isStringOrAbsent(value[CLIENT_FIELDS[j]])) return false;
                break;
            case 'companyInfo':
                if (!isPlainObject(value) || !isStringOrAbsent(value.email)) return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- размер

function textSize(value) { return typeof value === 'string' ? value.length + 4 : 0; }
function codeSize(value) { return typeof value === 'string' ? 5 : 0; }

// Доля числа — заголовок и от 1 до 6 байт значения по его величине; число
// за последней ступенью идёт без байт значения. Ступени сравниваются прямо:
// доли считаются для каждой позиции при каждой проверке чека.
function sumSize(value) {
    if (typeof value !== 'number') return 0;
    return 4 + (value < 2.56 ? 1 : value < 655.36 ? 2 : value < 16796.16 ? 3 : value < 167772.16 ? 4 :
        value < 1000000 ? 5 : value < 4299816.96 ? 6 : 0);
}
function quantitySize(value) {
    if (typeof value !== 'number') return 0;
    var units = value / 1000000;
    return 7 + (units < 256 ? 1 : units < 65536 ? 2 : units < 1679616 ? 3 : units < 16777216 ? 4 :
        units < 100000000 ? 5 : units < 429981696 ? 6 : 0);
}
function listSize(list) {
    if (!Array.isArray(list)) return 0;
    var size = 0;
    for (var i = 0; i < list.length; ++i) size += textSize(list[i]);
    return size > 0 ? size + 4 : 0;
}

function agentSize(agent) {
    var size = 4 + (isGiven(agent.agents) ? 5 : 0);
    var receive = agent.receivePaymentsOperator || {};
    var paying = agent.payingAgent || {};
    var transfer = agent.moneyTransferOperator || {};
    size += listSize(receive.phones) + listSize(paying.phones) + textSize(paying.operation);
    return size + listSize(transfer.phones) + textSize(transfer.name) + textSize(transfer.address) + textSize(transfer.vatin);
}

function positionSize(item, forCorrection) {
    var size = 4 + textSize(item.name) + sumSize(item.price) + sumSize(item.amount) + quantitySize(item.quantity);
    // Необязательных полей у позиции много, и чаще их нет: отсутствующее
    // узнаётся без вызова.
    if (item.infoDiscountAmount !== void 0) size += sumSize(item.infoDiscountAmount);
    if (item.department !== void 0) size += sumSize(item.department);
    if (typeof item.paymentMethod === 'string') size += 5;
    if (typeof item.paymentObject === 'string') size += 5;
    // Проверенный налог — объект или отсутствует; у пустого объекта доли нет
    // и так, а узнавать пустоту дорого.
    if (!forCorrection && item.tax !== void 0 && item.tax !== null)
        size += codeSize(item.tax.type) + sumSize(item.tax.sum);
    if (forCorrection && item.vat !== void 0 && !isMissing(item.vat) && typeof item.vat === 'object') {
        v.mustString(item.vat.type, 'type');
        size += 6 + codeSize(item.vat.type);
    }
    if (item.agentInfo !== void 0 && !isMissing(item.agentInfo)) size += agentSize(item.agentInfo);
    if (item.supplierInfo !== void 0 && !isMissing(item.supplierInfo))
        size += textSize(item.supplierInfo.name) + textSize(item.supplierInfo.vatin) + listSize(item.supplierInfo.phones);
    if (item.imcParams !== void 0 && !isMissing(item.imcParams))
        size += forCorrection ? 46 + quantitySize(item.imcParams.imcModeProcessing) : 60;
    return size;
}

function storedTagSize(tag) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_TAG_VALUE);
    Plix.setParam(Plix.LIBPLIX_PARAM_TAG_NUMBER, tag);
    if (Plix.fnQueryData() !== 0) return 4;
    return Plix.getParamString(Plix.LIBPLIX_PARAM_TAG_NAME).length + 4;
}

// Оценка размера документа по одному JSON: постоянные доли полей, поправка
// на её неточность в 20 %. Пишется в лог.
function getTaskSize(task, forCorrection) {
    // Начало, версия ФФД, номера ФН, ККТ и ИНН, номер документа, дата,
    // ФП, смена, номер чека, признак и сумма расчёта.
    var size = 2 + 5 + 20 + 24 + 16 + 8 + 8 + 8 + 8 + 8 + 5 + 6;
    if (task.electronically !== true) size += 5;
    size += codeSize(task.taxationType);
    if (!isMissing(task.clientInfo)) {
        var client = task.clientInfo;
        size += textSize(client.emailOrPhone) + textSize(client.name) + textSize(client.vatin) + textSize(client.birthDate) +
            textSize(client.citizenship) + textSize(client.identityDocumentCode) +
            textSize(client.identityDocumentData) + textSize(client.address);
    }
    var list = Array.isArray(task.items) ? task.items : [];
    if (list.length > 0) size += 4;
    for (var i = 0; i < list.length; ++i) {
        var item = list[i] || {};
        if (item.type === 'userAttribute') size += 4 + textSize(item.name) + textSize(item.value);
        else if (item.type === 'position') size += positionSize(item, forCorrection);
    }
    if (!isMissing(task.operator)) size += textSize(task.operator.name) + textSize(task.operator.vatin);
    if (!isMissing(task.companyInfo)) size += textSize(task.companyInfo.email);
    size += 20;
    var payments = Array.isArray(task.payments) ? task.payments : [];
    for (var p = 0; p < payments.length; ++p) size += sumSize(payments[p].sum) - 4;
    size += storedTagSize(1009) + storedTagSize(1187);
    var corrected = Math.floor(size / 0.8 + 0.5);
    Plix.logWrite('FiscalPrinter', Plix.LIBPLIX_LOG_INFO, 'Размер js задания + Δ ~' + corrected);
    return corrected;
}
exports.getTaskSize = getTaskSize;
exports.getMaxSize = function () { return MAX_SIZE; };

function checkReceipt(task) {
    if (!isPlainReceipt(task)) checkFields(task, RECEIPT_FIELDS);
    getTaskSize(task, false);
}

// Ошибка поля — результат 501 со своим текстом; прочее летит дальше.
exports.validate = function (task) {
    return validators.validateTask(checkReceipt, task);
};

// ---------------------------------------------------------------- проведение

// Выход с отменой: после ошибки 423 таблица проверенных кодов сохраняется.
function exitWithCancelation(e) {
    if (e.error === Plix.LIBPLIX_ERROR_CHEKING_MARK_IN_PROGRESS)
        Plix.setParam(Plix.LIBPLIX_PARAM_CLEAR_MARKING_TABLE, false);
    Plix.cancelReceipt();
    Plix.enableAutoCliche();
    return e;
}
exports.exitWithCancelation = exitWithCancelation;

// Исключение в открытом документе: документ отменяется; ошибка поля
// отвечает кодом 501, прочее летит дальше.
function cancelOnThrow(e) {
    if (validators.isFieldError(e))
        return exitWithCancelation(new Result(Plix.LIBPLIX_ERROR_RECEIPT_PARSE_ERROR, validators.fieldErrorText(e)));
    exitWithCancelation(new Result(0, ''));
    throw e;
}
exports.cancelOnThrow = cancelOnThrow;

// Отмена оставленного документа с сохранением таблицы кодов маркировки.
function cancelLeftover(keepMarkingTable) {
    if (keepMarkingTable) Plix.setParam(Plix.LIBPLIX_PARAM_CLEAR_MARKING_TABLE, false);
    if (Plix.cancelReceipt() !== 0 && !utils.isNormalCancelError(Plix.errorCode())) return Plix.error();
    return undefined;
}
exports.cancelLeftover = cancelLeftover;

function positionsWithCodes(list) {
    var found = [];
    for (var i = 0; i < list.length; ++i)
        if (list[i] && list[i].type === 'position' && !isMissing(list[i].imcParams)) found.push(list[i]);
    return found;
}

function checkPassed(answer) {
    var online = answer && answer.onlineValidation;
    var check = online && online.itemInfoCheckResult;
    return !!check && check.imcCheckFlag && check.imcCheckResult && check.imcStatusInfo && check.imcEstimatedStatusCorrect;
}

// Онлайн-проверка кодов до открытия чека: отвергнутый код — чека нет,
// ответ 409 с ответами сервера.
function checkMarkingCodes(list, state) {
    var positions = positionsWithCodes(list);
    var params = [];
    for (var i = 0; i < positions.length; ++i) {
        var imc = positions[i].imcParams;
        if (imc.itemEstimatedStatus === 'itemDryForSale' || imc.itemEstimatedStatus === 'itemDryReturn') {
            imc.itemQuantity = positions[i].quantity;
            if (isGiven(positions[i].measurementUnit)) imc.itemUnits = positions[i].measurementUnit;
        }
        params.push(imc);
    }
    var marks = require('plix10_marks');
    var answers = marks.executeValidateMarks({waitForResult: true, timeout: MARKING_TIMEOUT, params: params});
    state.validateMarks = answers;
    for (var n = 0; n < positions.length; ++n) {
        var answer = answers[n];
        if (!checkPassed(answer)) {
            Plix.cancelMarkingCodeValidation();
            Plix.clearMarkingCodeValidationResult();
            return exitWithCancelation(
                Plix.result(Plix.LIBPLIX_ERROR_INVALID_MARKING_CODE, null, {validateMarks: answers}));
        }
        positions[n].imcParams.itemInfoCheckResult = answer.onlineValidation.itemInfoCheckResult;
        if (isGiven(answer.onlineValidation.imcType)) positions[n].imcParams.imcType = answer.onlineValidation.imcType;
    }
    return undefined;
}

function formOrFail(values, name) {
    var formed = items.formTlv();
    if (formed.failed) return Plix.error();
    values[name] = formed.bytes;
    return undefined;
}

// "ГГГГ.ММ.ДД чч:мм:сс" (время можно опустить) как написано, без пересчёта
// пояса: сеттер параметра раскладывает дату в UTC.
function dateTimeOf(text) {
    var n = function (from, to) { return text.length >= to ? parseInt(text.substring(from, to), 10) : 0; };
    return new Date(Date.UTC(n(0, 4), n(5, 7) - 1, n(8, 10), n(11, 13), n(14, 16), n(17, 19)));
}
exports.dateTimeOf = dateTimeOf;

// Составные значения чека до его параметров: клиент (1256), операционный
// реквизит (1270) и отраслевые реквизиты (1261); с формата 1.2.
function formDocumentValues(task, ffd, values) {
    values.industry = [];
    if (ffd < Plix.LIBPLIX_FFD_1_2) return undefined;
    var client = task.clientInfo;
    if (!isMissing(client)) {
        Plix.setParam(1227, client.name, IGNORE);
        Plix.setParam(1228, client.vatin, IGNORE);
        Plix.setParam(1243, client.birthDate, IGNORE);
        Plix.setParam(1244, client.citizenship, IGNORE);
        Plix.setParam(1245, client.identityDocumentCode, IGNORE);
        Plix.setParam(1246, client.identityDocumentData, IGNORE);
        Plix.setParam(1254, client.address, IGNORE);
        values.client = items.formTlv().bytes;
    }
    var operation = task.operationInfo;
    if (!isMissing(operation)) {
        if (typeof operation.dateTime === 'string') Plix.setParam(1273, dateTimeOf(operation.dateTime));
        Plix.setParam(1271, operation.id, IGNORE);
        Plix.setParam(1272, operation.data, IGNORE);
        var failed = formOrFail(values, 'operation');
        if (failed) return failed;
    }
    var industry = Array.isArray(task.industryInfo) ? task.industryInfo : [];
    for (var i = 0; i < industry.length; ++i) {
        var info = industry[i] || {};
        Plix.setParam(1262, info.fois, IGNORE);
        Plix.setParam(1263, info.date, IGNORE);
        Plix.setParam(1264, info.number, IGNORE);
        Plix.setParam(1265, info.industryAttribute, IGNORE);
        var formed = items.formTlv();
        if (formed.failed) return Plix.error();
        values.industry.push(formed.bytes);
    }
    return undefined;
}
exports.formDocumentValues = formDocumentValues;

function setClientData(task, ffd, values) {
    var client = task.clientInfo;
    if (isMissing(client)) return;
    Plix.setParam(1008, client.emailOrPhone, IGNORE);
    if (ffd < Plix.LIBPLIX_FFD_1_2) {
        Plix.setParam(1227, client.name, IGNORE);
        Plix.setParam(1228, client.vatin, IGNORE);
    } else {
        Plix.setParam(1256, values.client, IGNORE);
    }
}
exports.setClientData = setClientData;

function setIndustryValues(values) {
    for (var i = 0; i < values.industry.length; ++i) Plix.setParam(1261, values.industry[i], IGNORE);
}
exports.setIndustryValues = setIndustryValues;

function setAgentData(task, ffd) {
    var agent = task.agentInfo;
    if (isMissing(agent)) return;
    if (ffd < Plix.LIBPLIX_FFD_1_2 && Array.isArray(agent.agents)) {
        var mask = items.agentsMask(agent.agents);
        if (mask > 0) Plix.setParam(1057, mask);
    }
    var transfer = agent.moneyTransferOperator;
    if (!isMissing(transfer)) {
        Plix.setParam(1005, transfer.address, IGNORE);
        Plix.setParam(1016, transfer.vatin, IGNORE);
        Plix.setParam(1026, transfer.name, IGNORE);
        items.setEach(1075, transfer.phones);
    }
    if (!isMissing(agent.payingAgent)) {
        Plix.setParam(1044, agent.payingAgent.operation, IGNORE);
        items.setEach(1073, agent.payingAgent.phones);
    }
    if (!isMissing(agent.receivePaymentsOperator)) items.setEach(1074, agent.receivePaymentsOperator.phones);
}
exports.setAgentData = setAgentData;

function taxationValue(task) {
    return Object.prototype.hasOwnProperty.call(utils.TAXATION_TYPES, task.taxationType)
        ? utils.TAXATION_TYPES[task.taxationType] : undefined;
}
exports.taxationValue = taxationValue;

// Параметры чека до открытия; internet — только у настоящего чека.
function setReceiptParams(task, ffd, values, withInternet) {
    Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_TYPE, utils.RECEIPT_TYPES[task.type]);
    Plix.setParam(Plix.LIBPLIX_PARAM_USE_VAT18, task.useVAT18, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_ELECTRONICALLY, task.electronically, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_MERGE_POSITIONS, task.mergePositions, IGNORE);
    Plix.setParam(1055, taxationValue(task), IGNORE);
    if (withInternet) Plix.setParam(1125, task.internet, IGNORE);
    setClientData(task, ffd, values);
    Plix.setParam(1270, values.operation, IGNORE);
    setIndustryValues(values);
    if (!isMissing(task.companyInfo)) Plix.setParam(1117, task.companyInfo.email, IGNORE);
    Plix.setParam(1009, task.paymentsAddress, IGNORE);
    Plix.setParam(1187, task.paymentsPlace, IGNORE);
    Plix.setParam(1036, task.machineNumber, IGNORE);
    setAgentData(task, ffd);
    var supplier = task.supplierInfo;
    if (!isMissing(supplier)) {
        if (ffd >= Plix.LIBPLIX_FFD_1_2) {
            if (supplier.supplierVatinPrint === false) Plix.setNonPrintableParam(1226, supplier.vatin, IGNORE);
            else Plix.setParam(1226, supplier.vatin, IGNORE);
        }
        items.setEach(1171, supplier.phones);
    }
}
exports.setReceiptParams = setReceiptParams;

function setPaymentAddInfo(info) {
    Plix.setParam(Plix.LIBPLIX_PARAM_PAYMENT_TYPE, Plix.LIBPLIX_PT_ADD_INFO);
    Plix.setParam(Plix.LIBPLIX_PARAM_PAYMENT_SUM, info.sum);
    Plix.setParam(Plix.LIBPLIX_PARAM_ELECTRONICALLY_PAYMENT_METHOD, info.paymentMethod);
    Plix.setParam(Plix.LIBPLIX_PARAM_ELECTRONICALLY_ID, info.electronicallyId);
    Plix.setParam(Plix.LIBPLIX_PARAM_ELECTRONICALLY_ADD_INFO, info.electronicallyAddInfo, IGNORE);
}
exports.setPaymentAddInfo = setPaymentAddInfo;

// Последняя позиция: от последнего элемента назад до позиции, не дальше первого.
function lastPositionIndex(list) {
    var last = list.length - 1;
    while (last > 0 && list[last].type !== 'position') --last;
    return last;
}

// Элементы открытого документа по порядку; результат с ошибкой или итог позиций.
function executeItems(task, state) {
    var list = task.items;
    var last = lastPositionIndex(list);
    var lenient = task.ignoreNonFiscalPrintErrors === true;
    for (var i = 0; i < list.length; ++i) {
        var item = list[i];
        var done;
        var printing = false;
        switch (item.type) {
            case 'position':
                done = items.executePosition(item);
                if (!done.isError && item.positionForm !== 'onlyPrint') state.total += round2(item.amount);
                break;
            case 'text':
                done = items.executeText(item, i > last ? items.LIBPLIX_DEFER_AFTER_POSITIONS : Plix.LIBPLIX_DEFER_NONE);
                printing = true;
                break;
            case 'barcode':
            case 'pictureFromMemory':
                done = items.executePrintable(item, Plix.LIBPLIX_DEFER_NONE);
                printing = true;
                break;
            case 'userAttribute':
                done = items.executeUserAttribute(item);
                break;
            case 'additionalAttribute':
                done = items.executeAdditionalAttribute(item);
                break;
            case 'pixels':
                done = items.executePixelsBuffer(item, Plix.LIBPLIX_DEFER_NONE);
                break;
            default:
                continue;
        }
        if (done.isError && !(printing && lenient)) return done;
    }
    return undefined;
}
exports.executeItems = executeItems;

function writeSalesNotice(task, values) {
    var any = false;
    var notice = task.salesNotice;
    if (!isMissing(notice) && !isMissing(notice.userAttribute)) {
        Plix.setParam(1085, notice.userAttribute.name, IGNORE);
        Plix.setParam(1086, notice.userAttribute.value, IGNORE);
        Plix.setParam(1084, items.formTlv().bytes, IGNORE);
        any = true;
    }
    if (!isMissing(notice) && isGiven(notice.timeZone)) {
        Plix.setParam(1011, notice.timeZone, IGNORE);
        any = true;
    }
    if (!isMissing(task.clientInfo) && isGiven(task.clientInfo.vatin)) {
        Plix.setParam(1228, task.clientInfo.vatin, IGNORE);
        any = true;
    }
    if (values.industry.length > 0) {
        setIndustryValues(values);
        any = true;
    }
    if (any) Plix.writeSalesNotice();
}

function executeTaxes(taxes) {
    if (!Array.isArray(taxes)) return undefined;
    for (var i = 0; i < taxes.length; ++i) {
        if (taxes[i].sum === 0) continue;
        Plix.setParam(Plix.LIBPLIX_PARAM_TAX_TYPE, utils.parseTaxType(taxes[i].type));
        Plix.setParam(Plix.LIBPLIX_PARAM_TAX_SUM, taxes[i].sum);
        if (Plix.receiptTax() !== 0) return Plix.error();
    }
    return undefined;
}
exports.executeTaxes = executeTaxes;

function setTotal(total) {
    Plix.setParam(Plix.LIBPLIX_PARAM_SUM, total);
    if (Plix.receiptTotal() !== 0) return Plix.error();
    return undefined;
}
exports.setTotal = setTotal;

// Сначала безналичные оплаты, потом наличные; нулевые не регистрируются.
function executePayments(task) {
    var payments = task.payments;
    var lenient = task.ignoreNonFiscalPrintErrors === true;
    for (var pass = 0; pass < 2; ++pass) {
        for (var i = 0; i < payments.length; ++i) {
            var payment = payments[i];
            var type = utils.parsePaymentType(payment.type);
            if ((type === Plix.LIBPLIX_PT_CASH) !== (pass === 1) || payment.sum === 0) continue;
            Plix.setParam(Plix.LIBPLIX_PARAM_PAYMENT_TYPE, type);
            Plix.setParam(Plix.LIBPLIX_PARAM_PAYMENT_SUM, payment.sum);
            if (Plix.payment() !== 0) return Plix.error();
            var prints = Array.isArray(payment.printItems) ? payment.printItems : [];
            for (var j = 0; j < prints.length; ++j) {
                if (prints[j].type !== 'text') continue;
                var printed = items.executeText(prints[j], Plix.LIBPLIX_DEFER_NONE);
                if (printed.isError && !lenient) return printed;
            }
        }
    }
    return undefined;
}
exports.executePayments = executePayments;

// Закрытие: на закрытой смене — ошибка; иначе документ мог всё же закрыться.
function closeDocument(task) {
    if (Array.isArray(task.customParameters))
        for (var i = 0; i < task.customParameters.length; ++i)
            Plix.setUserParam(task.customParameters[i].id, task.customParameters[i].value);
    if (Plix.closeReceipt() === 0) return undefined;
    var failure = Plix.error();
    if (failure.error === Plix.LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT) return failure;
    var known = Plix.checkDocumentClosed() === 0;
    return known && Plix.getParamBool(Plix.LIBPLIX_PARAM_DOCUMENT_CLOSED) ? undefined : failure;
}
exports.closeDocument = closeDocument;

// Итог: фискальные параметры документа, ответы проверки кодов и событие
// автоматического открытия смены.
function finish(state) {
    var result = utils.getFiscalDocumentResult();
    if (result.isError) return result;
    var data = result.result;
    if (state.validateMarks !== undefined) data.validateMarks = state.validateMarks;
    return Plix.ok(data, {shiftAutoOpened: state.shiftAutoOpened});
}
exports.finish = finish;

function openReceipt(state) {
    var failed = Plix.openReceipt() !== 0;
    var failure = Plix.error();
    state.shiftAutoOpened = Plix.getParamBool(Plix.LIBPLIX_PARAM_SHIFT_AUTO_OPENED);
    return failed ? failure : undefined;
}
exports.openReceipt = openReceipt;

// Шаги открытого чека; результат с ошибкой, когда чек надо отменить.
function receiptBody(task, state, values) {
    var failed = executeItems(task, state);
    if (failed) return failed;
    if (positionsWithCodes(task.items).length > 0) writeSalesNotice(task, values);
    var total = typeof task.total === 'number' ? task.total : state.total;
    failed = setTotal(total) || executeTaxes(task.taxes);
    if (failed) return failed;
    var paid = 0;
    for (var i = 0; i < task.payments.length; ++i) paid += round2(task.payments[i].sum);
    if (round2(paid) < round2(total)) return Plix.result(Plix.LIBPLIX_ERROR_NOT_FULLY_PAID);
    failed = executePayments(task);
    if (failed) return failed;
    var records = Array.isArray(task.paymentsAddInfo) ? task.paymentsAddInfo : [];
    for (var r = 0; r < records.length; ++r) {
        setPaymentAddInfo(records[r]);
        if (Plix.payment() !== 0) return Plix.error();
    }
    return closeDocument(task);
}

// Начало чека и коррекции нового вида до их составных значений: отмена
// оставленного документа, версия ФФД, онлайн-проверка кодов, кассир,
// печать до и после документа. Результат с ошибкой — конец задания.
function beginDocument(task, state) {
    var failed = cancelLeftover(true);
    if (failed) return failed;
    state.ffd = items.queryFfdVersion();
    if (state.ffd === undefined) return Plix.error();
    if (task.validateMarkingCodes === true) {
        failed = checkMarkingCodes(task.items, state);
        if (failed) return failed;
    }
    failed = items.operatorStep(task.operator);
    if (failed) return failed;
    if (task.electronically !== true) items.itemsStep(task);
    return undefined;
}
exports.beginDocument = beginDocument;

// Открытый документ: ошибка или исключение любого шага отменяют его.
function runOpened(state, body) {
    try {
        var failed = openReceipt(state) || body();
        if (failed) return exitWithCancelation(failed);
    } catch (e) {
        return cancelOnThrow(e);
    }
    return finish(state);
}
exports.runOpened = runOpened;

exports.executeReceipt = function (task) {
    var checked = exports.validate(task);
    if (checked.isError) return checked;
    if (task.checkSize === true) return require('plix10_base_receipt_size').executeReceiptSize(task);
    var state = {total: 0, shiftAutoOpened: false};
    var failed = beginDocument(task, state);
    if (failed) return failed;
    var values = {};
    failed = formDocumentValues(task, state.ffd, values);
    if (failed) return failed;
    setReceiptParams(task, state.ffd, values, true);
    return runOpened(state, function () { return receiptBody(task, state, values); });
};
