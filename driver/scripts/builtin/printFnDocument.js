// Задание "printFnDocument": печать документа из ФН по его номеру.
var items = require('plix10_items');
var validators = require('plix10_validators');

function validateTask(task) {
    return validators.validateTask(function () {
        validators.mustNumber(task.fiscalDocumentNumber, 'fiscalDocumentNumber');
    }, task);
}

function execute(task) {
    var checked = validateTask(task);
    if (checked.isError) return checked;
    return items.printReport(Plix.LIBPLIX_RT_FN_DOC_BY_NUMBER,
        {cancel: true, params: [[Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER, task.fiscalDocumentNumber]]});
}
