// Задание "reportInfo": отчёт с информацией о ККТ.
var items = require('plix10_items');

function execute(task) {
    return items.printReport(Plix.LIBPLIX_RT_KKT_INFO, {});
}
