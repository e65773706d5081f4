// Задание "reportX": X-отчёт без гашения.
var items = require('plix10_items');

var FIELDS = ['operator', 'preItems', 'postItems'];

var validateTask = items.fieldsValidator(FIELDS);

function execute(task) {
    var stop = items.beginDocument(validateTask(task), task);
    if (stop) return stop;
    items.itemsStep(task);
    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_TYPE, Plix.LIBPLIX_RT_X);
    if (Plix.report() !== 0) {
        var failure = Plix.error();
        Plix.enableAutoCliche();
        return failure;
    }
    return Plix.ok();
}
