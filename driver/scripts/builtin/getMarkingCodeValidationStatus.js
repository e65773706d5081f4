// Задание "getMarkingCodeValidationStatus": состояние начатой проверки кода.
var marks = require('plix10_marks');

function execute(task) {
    return marks.executeGetMarkingCodeValidationStatus();
}
