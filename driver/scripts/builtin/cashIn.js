// Задание "cashIn": внесение наличных; в ответе — наличность в ящике после операции.
var items = require('plix10_items');

function validateTask(task) {
    return items.validateCashTask(task);
}

function execute(task) {
    return items.executeCashTask(task, function () { return Plix.cashIncome(); });
}
