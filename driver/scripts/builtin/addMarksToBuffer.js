// Задание "addMarksToBuffer": коды маркировки в таблицу проверенных кодов
// без запроса к серверу.
var marks = require('plix10_marks');
var validators = require('plix10_validators');

function validateTask(task) {
    return validators.validateTask(marks.validateCodeList, task);
}

function execute(task) {
    var checked = validateTask(task);
    if (checked.isError) return checked;
    return Plix.ok(marks.executeAddMarksToBuffer(task));
}
