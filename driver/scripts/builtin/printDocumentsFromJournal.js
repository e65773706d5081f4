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
    var stop = validateTask(task);
    if (stop.isError) return stop;
    stop = items.cancelStep();
    if (stop) return stop;
    var filter = FILTERS[task.filter];
    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_TYPE, filter.report);
    Plix.setParam(filter.from, task.from);
    Plix.setParam(filter.to, task.to);
    if (Plix.report() !== 0) return Plix.error();
    return Plix.ok();
}
