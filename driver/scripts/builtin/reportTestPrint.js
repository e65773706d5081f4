// Задание "reportTestPrint": демонстрационная печать; открытый документ не трогается.
var items = require('plix10_items');

function execute(task) {
    return items.printReport(Plix.LIBPLIX_RT_KKT_DEMO, {});
}
