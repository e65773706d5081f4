// Задание "closeShift": закрытие смены. Число чеков смены читается до
// закрытия: ФН может сбросить его вместе со сменой.
var items = require('plix10_items');
var utils = require('plix10_utils');
var validators = require('plix10_validators');

var FIELDS = ['operator', 'electronically', 'preItems', 'postItems', 'additionalAttribute', 'address', 'paymentAddress'];

function validateTask(task) {
    return validators.validateTask(function () { items.validateCommonFields(task, FIELDS); }, task);
}

function execute(task) {
    var stop = validateTask(task);
    if (stop.isError) return stop;
    stop = items.cancelStep() || items.operatorStep(task.operator);
    if (stop) return stop;
    if (items.printsReports(task)) items.itemsStep(task);

    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_SHIFT);
    if (Plix.fnQueryData() !== 0) return Plix.error();
    var receiptsCount = Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_NUMBER);

    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_ELECTRONICALLY, task.electronically, Plix.IGNORE_IF_EMPTY);
    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_TYPE, Plix.LIBPLIX_RT_CLOSE_SHIFT);
    items.attributeStep(task);
    if (Plix.report() !== 0) {
        var failure = Plix.error();
        // Смена уже закрыта: документа нет и проверять нечего.
        if (failure.error === Plix.LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT) {
            Plix.enableAutoCliche();
            return failure;
        }
        stop = items.documentCheckAfterFailure(failure);
        if (stop) return stop;
    }
    var result = utils.getFiscalDocumentResult();
    if (!result.isError) result.result.fiscalParams.receiptsCount = receiptsCount;
    return result;
}
