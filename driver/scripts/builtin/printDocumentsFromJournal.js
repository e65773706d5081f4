// Задание "printDocumentsFromJournal": копии документов из журнала драйвера
// по диапазону номеров документов или смен.
var items = require('plix10_items');
var validators = require('plix10_validators');

var FILTERS = {
    fiscalDocumentNumber: {
        report: Plix.LIBPLIX_RT_JOURNAL_DOCUMENT_BY_NUMBERS,
        from: Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER,
        to: Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER_END
    },
    shiftNumber: {
        report: Plix.LIBPLIX_RT_JOURNAL_DOCUMENT_BY_SHIFTS,
        from: Plix.LIBPLIX_PARAM_SHIFT_NUMBER,
        to: Plix.LIBPLIX_PARAM_SHIFT_NUMBER_END
    }
};

function validateTask(task) {
    return validators.validateTask(function () {
        validators.mustStringValues(task.filter, 'filter', Object.keys(FILTERS));
        validators.mustNumber(task.from, 'from');
        validators.mustNumber(task.to, 'to');
    }, task);
}

function execute(task) {
    var checked = validateTask(task);
    if (checked.isError) return checked;
    var filter = FILTERS[task.filter];
    return items.printReport(filter.report, {cancel: true, params: [[filter.from, task.from], [filter.to, task.to]]});
}
