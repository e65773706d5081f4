// Задание "beginMarkingCodeValidation": начать проверку одного кода маркировки.
var marks = require('plix10_marks');
var validators = require('plix10_validators');

function validateTask(task) {
    return validators.validateTask(marks.validateSingleCode, task);
}

function execute(task) {
    var checked = validateTask(task);
    if (checked.isError) return checked;
    return marks.executeBeginMarkingCodeValidation(task);
}
