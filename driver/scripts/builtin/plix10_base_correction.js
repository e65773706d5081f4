// Чеки коррекции. Новый вид — чек с позициями, с формата 1.1 или когда в
// задании есть items; старый вид форматов 1.0 и 1.05 несёт только оплаты и
// налоги. Шаги повторяют чек; открытый документ после любой ошибки, в том
// числе после исключения, отменяется до ответа.
var utils = require('plix10_utils');
var validators = require('plix10_validators');
var items = require('plix10_items');
var receipt = require('plix10_base_receipt');

var v = validators;
var IGNORE = Plix.IGNORE_IF_EMPTY;
var isMissing = validators.isMissing;

var DATE = /^\d{4}[\s\S]\d{2}[\s\S]\d{2}$/;
var CORRECTION_KINDS = {self: 0, instruction: 1};

var CORRECTION_CHECKS = {
    correctionType: function (task) {
        v.mustStringOrMissingValues(task.correctionType, 'correctionType', Object.keys(CORRECTION_KINDS));
    },
    correctionBaseName: function (task) { v.mustStringOrMissing(task.correctionBaseName, 'correctionBaseName'); },
    correctionBaseNumber: function (task) { v.mustStringOrMissing(task.correctionBaseNumber, 'correctionBaseNumber'); },
    correctionBaseDate: function (task) {
        v.mustStringOrMissing(task.correctionBaseDate, 'correctionBaseDate');
        if (typeof task.correctionBaseDate === 'string' && !DATE.test(task.correctionBaseDate))
            throw new v.InvalidJsonValueError('correctionBaseDate', task.correctionBaseDate);
    }
};

var CORRECTION_HEAD = ['operator', 'correctionType', 'correctionBaseName', 'correctionBaseNumber', 'correctionBaseDate'];
var NEW_FIELDS = CORRECTION_HEAD.concat(receipt.RECEIPT_BODY);
var OLD_FIELDS = CORRECTION_HEAD.concat(['machineNumber', 'electronically', 'mergePositions', 'taxationType', 'payments',
    'taxes', 'preItems', 'postItems', 'customParameters', 'attributeItems']);

function checkNew(task) {
    receipt.checkFields(task, NEW_FIELDS, CORRECTION_CHECKS);
    var size = receipt.getTaskSize(task, true);
    if (size > receipt.getMaxSize())
        throw new v.JsonSizeTooBig(size);
}

function checkOld(task) {
    receipt.checkFields(task, OLD_FIELDS, CORRECTION_CHECKS);
}

// Ошибка поля и слишком большой документ — результат 501; прочее летит дальше.
function validateWith(check, task) {
    try {
        check(task);
    } catch (e) {
        if (e instanceof v.JsonSizeTooBig)
            return new Result(Plix.LIBPLIX_ERROR_RECEIPT_PARSE_ERROR,
                'Размер чека: ' + e.value + ' байт. Допустимый размер чека не более ' + receipt.getMaxSize() + ' байт');
        if (v.isFieldError(e)) return new Result(Plix.LIBPLIX_ERROR_RECEIPT_PARSE_ERROR, v.fieldErrorText(e));
        throw e;
    }
    return new Result(Plix.LIBPLIX_OK, '');
}

exports.validateNewCorrection = function (task) { return validateWith(checkNew, task); };
exports.validateOldCorrection = function (task) { return validateWith(checkOld, task); };
exports.exitWithCancelation = receipt.exitWithCancelation;

// Основание коррекции (1174): наименование, дата в 00:00:00 и номер документа.
function formCorrectionBase(task) {
    Plix.setParam(1177, task.correctionBaseName, IGNORE);
    if (typeof task.correctionBaseDate === 'string') Plix.setParam(1178, receipt.dateTimeOf(task.correctionBaseDate));
    Plix.setParam(1179, task.correctionBaseNumber, IGNORE);
    return items.formTlv().bytes;
}

function correctionKind(task) {
    return Object.prototype.hasOwnProperty.call(CORRECTION_KINDS, task.correctionType)
        ? CORRECTION_KINDS[task.correctionType] : undefined;
}

function setNewCorrectionParams(task, ffd, values, base) {
    Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_TYPE, utils.CORRECTION_TYPES[task.type]);
    Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_ELECTRONICALLY, task.electronically, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_MERGE_POSITIONS, task.mergePositions, IGNORE);
    Plix.setParam(1173, correctionKind(task), IGNORE);
    Plix.setParam(1174, base, IGNORE);
    Plix.setParam(1055, receipt.taxationValue(task), IGNORE);
    Plix.setParam(1125, task.internet, IGNORE);
    receipt.setClientData(task, ffd, values);
    Plix.setParam(1270, values.operation, IGNORE);
    receipt.setIndustryValues(values);
    Plix.setParam(1009, task.paymentsAddress, IGNORE);
    Plix.setParam(1187, task.paymentsPlace, IGNORE);
    Plix.setParam(1036, task.machineNumber, IGNORE);
    receipt.setAgentData(task, ffd);
    if (!isMissing(task.supplierInfo)) items.setEach(1171, task.supplierInfo.phones);
}

function paidSum(task, round) {
    var paid = 0;
    for (var i = 0; i < task.payments.length; ++i) paid += round ? receipt.round2(task.payments[i].sum) : task.payments[i].sum;
    return paid;
}

function newCorrectionBody(task, state) {
    var failed = receipt.executeItems(task, state);
    if (failed) return failed;
    var total = typeof task.total === 'number' ? task.total : state.total;
    failed = receipt.setTotal(total) || receipt.executeTaxes(task.taxes);
    if (failed) return failed;
    if (receipt.round2(paidSum(task, true)) < receipt.round2(total)) return Plix.result(Plix.LIBPLIX_ERROR_NOT_FULLY_PAID);
    return receipt.executePayments(task) || receipt.closeDocument(task);
}

exports.executeNewCorrection = function (task) {
    var checked = exports.validateNewCorrection(task);
    if (checked.isError) return checked;
    var state = {total: 0, shiftAutoOpened: false};
    var failed = receipt.beginDocument(task, state);
    if (failed) return failed;
    var base = formCorrectionBase(task);
    var values = {};
    failed = receipt.formDocumentValues(task, state.ffd, values);
    if (failed) return failed;
    setNewCorrectionParams(task, state.ffd, values, base);
    return receipt.runOpened(state, function () { return newCorrectionBody(task, state); });
};

// Старый вид: итог — простая сумма оплат, из элементов — только реквизиты.
function oldCorrectionBody(task, state) {
    var failed = receipt.setTotal(paidSum(task, false)) || receipt.executeTaxes(task.taxes);
    if (failed) return failed;
    var list = Array.isArray(task.items) ? task.items : [];
    for (var i = 0; i < list.length; ++i) {
        var done;
        if (list[i].type === 'userAttribute') done = items.executeUserAttribute(list[i]);
        else if (list[i].type === 'additionalAttribute') done = items.executeAdditionalAttribute(list[i]);
        else continue;
        if (done.isError) return done;
    }
    return receipt.executePayments(task) || receipt.closeDocument(task);
}

exports.executeOldCorrection = function (task) {
    var checked = exports.validateOldCorrection(task);
    if (checked.isError) return checked;
    var failed = receipt.cancelLeftover(false) || items.operatorStep(task.operator);
    if (failed) return failed;
    if (task.electronically !== true) items.itemsStep(task);
    var base = formCorrectionBase(task);
    Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_TYPE, utils.CORRECTION_TYPES[task.type], IGNORE);
    Plix.setParam(1036, task.machineNumber, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_USE_VAT18, task.useVAT18, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_ELECTRONICALLY, task.electronically, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_MERGE_POSITIONS, task.mergePositions, IGNORE);
    Plix.setParam(1055, receipt.taxationValue(task), IGNORE);
    Plix.setParam(1173, correctionKind(task), IGNORE);
    Plix.setParam(1174, base, IGNORE);
    if (!isMissing(task.clientInfo)) {
        Plix.setParam(1008, task.clientInfo.emailOrPhone, IGNORE);
        Plix.setParam(1227, task.clientInfo.name, IGNORE);
        Plix.setParam(1228, task.clientInfo.vatin, IGNORE);
    }
    var state = {shiftAutoOpened: false};
    return receipt.runOpened(state, function () { return oldCorrectionBody(task, state); });
};

// Вид коррекции по версии ФФД: до 1.1 без items — старый. Возвратные
// коррекции до формата 1.1 не бывают. Ответ — функция вида или результат
// с ошибкой.
exports.chooseForm = function (task, returnCorrection, oldForm, newForm) {
    var ffd = items.queryFfdVersion();
    if (ffd === undefined) return Plix.error();
    if (ffd < Plix.LIBPLIX_FFD_1_1) {
        if (returnCorrection) return Plix.result(Plix.LIBPLIX_ERROR_INVALID_RECEIPT_TYPE);
        if (task.items === undefined || task.items === null) return oldForm(task);
    }
    return newForm(task);
};

exports.validateTask = function (task, returnCorrection) {
    return exports.chooseForm(task, returnCorrection, exports.validateOldCorrection, exports.validateNewCorrection);
};

exports.execute = function (task, returnCorrection) {
    return exports.chooseForm(task, returnCorrection, exports.executeOldCorrection, exports.executeNewCorrection);
};
