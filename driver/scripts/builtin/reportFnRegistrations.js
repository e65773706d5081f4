// Задание "reportFnRegistrations": итоги регистраций ФН; открытый документ сперва отменяется.
var items = require('plix10_items');

function execute(task) {
    return items.printReport(Plix.LIBPLIX_RT_FN_REGISTRATIONS, {cancel: true, autoCliche: true});
}
