// Задание "reportDepartments": отчёт по секциям; открытый документ сперва отменяется.
var items = require('plix10_items');

function execute(task) {
    return items.printReport(Plix.LIBPLIX_RT_DEPARTMENTS, {cancel: true, autoCliche: true});
}
