// Задание "getOverallTotals": необнуляемые суммы с начала работы ФН по типам
// чеков и оплат. Счётчик, которого ККТ не ведёт, просто отсутствует.
var utils = require('plix10_utils');

var TOLERATED = [Plix.LIBPLIX_ERROR_NOT_SUPPORTED, Plix.LIBPLIX_ERROR_INVALID_RECEIPT_TYPE,
    Plix.LIBPLIX_ERROR_INVALID_SCRIPT_NUMBER, Plix.LIBPLIX_ERROR_SCRIPTS_FAULT];

// Сумма счётчика; undefined — счётчик пропущен; исключение — задание прервано.
function nonNullableSum(dataType, receiptType, paymentType) {
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, dataType);
    Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_TYPE, receiptType);
    if (paymentType !== undefined) Plix.setParam(Plix.LIBPLIX_PARAM_PAYMENT_TYPE, paymentType);
    if (Plix.queryData() === 0) return Plix.getParamDouble(Plix.LIBPLIX_PARAM_SUM);
    if (TOLERATED.indexOf(Plix.errorCode()) >= 0) return undefined;
    throw Plix.error();
}

function collect() {
    Plix.readModelFlags();
    var paymentsCount = Plix.getParamInt(Plix.LIBPLIX_PARAM_CAP_PAYMENTS_COUNT);
    var receipts = {};
    var receiptNames = utils.RECEIPT_TYPES.keyOrder;
    var paymentNames = utils.PAYMENT_TYPES.keyOrder;
    for (var r = 0; r < receiptNames.length; ++r) {
        var type = utils.RECEIPT_TYPES[receiptNames[r]];
        var receipt = {sum: nonNullableSum(Plix.LIBPLIX_DT_NON_NULLABLE_SUM, type)};
        var payments = {};
        var read = false;
        var add = function (name, paymentType) {
            var value = nonNullableSum(Plix.LIBPLIX_DT_NON_NULLABLE_SUM_BY_PAYMENTS, type, paymentType);
            if (value === undefined) return;
            payments[name] = value;
            read = true;
        };
        for (var p = 0; p < paymentNames.length; ++p) add(paymentNames[p], utils.PAYMENT_TYPES[paymentNames[p]]);
        for (var extra = Plix.LIBPLIX_PT_OTHER + 1; extra < paymentsCount; ++extra) add('userPaymentType-' + extra, extra);
        if (read) receipt.payments = payments;
        receipts[receiptNames[r]] = receipt;
    }
    return {receipts: receipts};
}

function execute(task) {
    var totals;
    try {
        totals = collect();
    } catch (e) {
        if (e instanceof Result) return e;
        throw e;
    }
    // Пропущенный счётчик не должен оставить ошибку на дескрипторе.
    Plix.resetError();
    return Plix.ok({overallTotals: totals});
}
