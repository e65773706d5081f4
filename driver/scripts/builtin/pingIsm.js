// Задание "pingIsm": отвечает ли сервер маркировки и за какое время.
var marks = require('plix10_marks');
var validators = require('plix10_validators');

function validateTask(task) {
    return validators.validateTask(function () { validators.mustNumberOrMissing(task.timeout, 'timeout'); }, task);
}

function execute(task) {
    var checked = validateTask(task);
    if (checked.isError) return checked;
    return marks.executePingIsm(task);
}
