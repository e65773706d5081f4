// Задание "printFnDocument": печать документа из ФН по его номеру.
var items = require('plix10_items');
var validators = require('plix10_validators');

function validateTask(task) {
    return validators.validateTask(function () {
        validators.mustNumber(task.fiscalDocumentNumber, 'fiscalDocumentNumber');
    }, task);
}

function execute(task) {
    var stop = validateTask(task);
    if (stop.isError) return stop;
    stop = items.cancelStep();
    if (stop) return stop;
    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_TYPE, Plix.LIBPLIX_RT_FN_DOC_BY_NUMBER);
    Plix.setParam(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER, task.fiscalDocumentNumber);
    if (Plix.report() !== 0) return Plix.error();
    return Plix.ok();
}
