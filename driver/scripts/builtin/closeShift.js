// Задание "closeShift": закрытие смены. Число чеков смены читается до
// закрытия: ФН может сбросить его вместе со сменой.
var items = require('plix10_items');
var utils = require('plix10_utils');

var validateTask = items.validateShiftTask;

function execute(task) {
    var stop = items.beginDocument(validateTask(task), task);
    if (stop) return stop;
    if (items.printsReports(task)) items.itemsStep(task);

    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_SHIFT);
    if (Plix.fnQueryData() !== 0) return Plix.error();
    var receiptsCount = Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_NUMBER);

    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_ELECTRONICALLY, task.electronically, Plix.IGNORE_IF_EMPTY);
    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_TYPE, Plix.LIBPLIX_RT_CLOSE_SHIFT);
    items.attributeStep(task);
    if (Plix.report() !== 0) {
        stop = items.failureAfterShiftReport(Plix.error());
        if (stop) return stop;
    }
    var result = utils.getFiscalDocumentResult();
    if (!result.isError) result.result.fiscalParams.receiptsCount = receiptsCount;
    return result;
}
