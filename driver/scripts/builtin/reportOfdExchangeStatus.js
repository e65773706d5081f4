// Задание "reportOfdExchangeStatus": отчёт о состоянии расчётов (обмена с ОФД).
var items = require('plix10_items');
var utils = require('plix10_utils');

var FIELDS = ['operator', 'preItems', 'postItems', 'additionalAttribute', 'address', 'paymentAddress'];

var validateTask = items.fieldsValidator(FIELDS);

function fnQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, type);
    return Plix.fnQueryData() === 0;
}

function execute(task) {
    var stop = items.beginDocument(validateTask(task), task);
    if (stop) return stop;
    // Состояние обмена читается до отчёта; в ответ его заново кладёт результат документа.
    if (!fnQuery(Plix.LIBPLIX_FNDT_OFD_EXCHANGE_STATUS) || !fnQuery(Plix.LIBPLIX_FNDT_ERRORS)) return Plix.error();
    items.itemsStep(task);

    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_TYPE, Plix.LIBPLIX_RT_OFD_EXCHANGE_STATUS);
    items.attributeStep(task);
    if (Plix.report() !== 0) return Plix.error();

    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_CASH_SUM);
    if (Plix.queryData() !== 0) {
        stop = items.failureAfterShiftReport(Plix.error());
        if (stop) return stop;
    }
    return utils.getFiscalDocumentResult();
}
