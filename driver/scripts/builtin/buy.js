// Задание "buy": чек по JSON-документу; всё делает модуль чека.
var receipt = require('plix10_base_receipt');

function validateTask(task) {
    return receipt.validate(task);
}

function execute(task) {
    return receipt.executeReceipt(task);
}
