// Задание "acceptMarkingCode": принять проверенный код маркировки.
var marks = require('plix10_marks');

function execute(task) {
    if (Plix.acceptMarkingCode() !== 0) return Plix.error();
    return Plix.ok({itemInfoCheckResult: marks.readItemInfoCheckResult()});
}
