// Задание "printLastReceiptCopy": копия последнего документа.
var items = require('plix10_items');

function execute(task) {
    return items.printReport(Plix.LIBPLIX_RT_LAST_DOCUMENT, {});
}
