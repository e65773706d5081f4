// Задание "openShift": открытие смены с кассиром, печатью до и после и
// реквизитами отчёта.
var items = require('plix10_items');
var utils = require('plix10_utils');

var validateTask = items.validateShiftTask;

function execute(task) {
    var stop = items.beginDocument(validateTask(task), task);
    if (stop) return stop;
    if (items.printsReports(task)) items.itemsStep(task);
    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_ELECTRONICALLY, task.electronically, Plix.IGNORE_IF_EMPTY);
    items.attributeStep(task);
    if (Plix.openShift() !== 0) {
        stop = items.documentCheckAfterFailure(Plix.error());
        if (stop) return stop;
    }
    return utils.getFiscalDocumentResult();
}
