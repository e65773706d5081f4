// Задание "reportX": X-отчёт без гашения.
var items = require('plix10_items');
var validators = require('plix10_validators');

var FIELDS = ['operator', 'preItems', 'postItems'];

function validateTask(task) {
    return validators.validateTask(function () { items.validateCommonFields(task, FIELDS); }, task);
}

function execute(task) {
    var stop = validateTask(task);
    if (stop.isError) return stop;
    stop = items.cancelStep() || items.operatorStep(task.operator);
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
