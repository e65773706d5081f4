// Задание "setDateTime": часы ККТ. Время задаётся как есть, без пересчёта
// часового пояса; значения вне диапазона переходят по календарю.
var validators = require('plix10_validators');

var DATE_TIME = /^(\d{4}).(\d{2}).(\d{2}) (\d{2}):(\d{2}):(\d{2})$/;

function validate(task) {
    validators.mustString(task.dateTime, 'dateTime');
    if (!DATE_TIME.test(task.dateTime)) throw new validators.InvalidJsonValueError('dateTime', task.dateTime);
}

function validateTask(task) {
    return validators.validateTask(validate, task);
}

function execute(task) {
    var parts = DATE_TIME.exec(task.dateTime);
    var number = function (i) { return parseInt(parts[i], 10); };
    // Поля даты в UTC и есть поля часов ККТ: сеттер параметра раскладывает её в UTC.
    var date = new Date(0);
    date.setUTCFullYear(number(1), number(2) - 1, number(3));
    date.setUTCHours(number(4), number(5), number(6), 0);
    Plix.setParam(Plix.LIBPLIX_PARAM_DATE_TIME, date);
    if (Plix.writeDateTime() < 0) return Plix.error();
    return Plix.ok();
}
