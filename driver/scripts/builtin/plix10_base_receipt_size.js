// Размер чека без чека: открытие, позиции и записи о дополнительных оплатах
// проходят в виртуальном режиме драйвера, где он только считает размер
// документа. Ничего не печатается и не регистрируется, отменять нечего.
var receipt = require('plix10_base_receipt');
var items = require('plix10_items');
var isMissing = require('plix10_validators').isMissing;

var IGNORE = Plix.IGNORE_IF_EMPTY;
var VIRTUAL = 1;

// Операция драйвера в виртуальном режиме; результат с ошибкой или undefined.
function virtually(operation) {
    Plix.setParam(Plix.LIBPLIX_PARAM_MODE, VIRTUAL);
    if (operation() !== 0) return Plix.error();
    return undefined;
}

function steps(task) {
    var ffd = items.queryFfdVersion();
    if (ffd === undefined) return Plix.error();
    var failed;
    if (!isMissing(task.operator)) {
        Plix.setParam(1021, task.operator.name);
        Plix.setParam(1203, task.operator.vatin, IGNORE);
        failed = virtually(function () { return Plix.operatorLogin(); });
        if (failed) return failed;
    }
    var values = {};
    failed = receipt.formDocumentValues(task, ffd, values);
    if (failed) return failed;
    receipt.setReceiptParams(task, ffd, values, false);
    failed = virtually(function () { return Plix.openReceipt(); });
    if (failed) return failed;
    var list = task.items;
    for (var i = 0; i < list.length; ++i) {
        if (list[i].type !== 'position') continue;
        failed = items.setPositionParams(list[i], ffd) ||
            virtually(function () { return Plix.registration(); });
        if (failed) return failed;
    }
    var records = Array.isArray(task.paymentsAddInfo) ? task.paymentsAddInfo : [];
    for (var r = 0; r < records.length; ++r) {
        receipt.setPaymentAddInfo(records[r]);
        failed = virtually(function () { return Plix.payment(); });
        if (failed) return failed;
    }
    return undefined;
}

// Проверка документа уже прошла: её делает задание чека до этого шага.
exports.executeReceiptSize = function (task) {
    var failed = steps(task);
    if (failed) return failed;
    return Plix.ok({
        receiptSize: Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_SIZE),
        receiptPercentageSize: Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE)
    });
};
