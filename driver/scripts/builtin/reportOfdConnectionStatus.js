// Задание "reportOfdConnectionStatus": диагностика соединения с ОФД.
var items = require('plix10_items');

function execute(task) {
    return items.printReport(Plix.LIBPLIX_RT_OFD_TEST, {});
}
