// Задание "sellCorrection": чек коррекции; вид по версии ФФД выбирает модуль коррекции.
var correction = require('plix10_base_correction');

function validateTask(task) {
    return correction.validateTask(task, false);
}

function execute(task) {
    return correction.execute(task, false);
}
