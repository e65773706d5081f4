// Задание "validateMarks": полная проверка списка кодов маркировки; ответ по
// каждому коду в порядке списка.
var marks = require('plix10_marks');
var validators = require('plix10_validators');

function validateTask(task) {
    return validators.validateTask(function () {
        validators.mustNumberOrMissing(task.timeout, 'timeout');
        validators.mustBooleanOrMissing(task.waitForResult, 'waitForResult');
        marks.validateCodeList(task);
    }, task);
}

function execute(task) {
    var checked = validateTask(task);
    if (checked.isError) return checked;
    return Plix.ok(marks.executeValidateMarks(task));
}
