// Задание "getShiftTotals": счётчики смены по типам чеков и оплат, внесения,
// выплаты и наличные. Счётчик, которого ККТ не ведёт, просто отсутствует.
var utils = require('plix10_utils');

var TOLERATED = [Plix.LIBPLIX_ERROR_NOT_SUPPORTED, Plix.LIBPLIX_ERROR_INVALID_RECEIPT_TYPE,
    Plix.LIBPLIX_ERROR_INVALID_SCRIPT_NUMBER, Plix.LIBPLIX_ERROR_SCRIPTS_FAULT, Plix.LIBPLIX_ERROR_INVALID_PAYMENT_TYPE];

// Значение счётчика; undefined — счётчик пропущен; исключение — задание прервано.
function counter(dataType, read, receiptType, paymentType) {
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, dataType);
    if (receiptType !== undefined) Plix.setParam(Plix.LIBPLIX_PARAM_RECEIPT_TYPE, receiptType);
    if (paymentType !== undefined) Plix.setParam(Plix.LIBPLIX_PARAM_PAYMENT_TYPE, paymentType);
    if (Plix.queryData() === 0) return read();
    if (TOLERATED.indexOf(Plix.errorCode()) >= 0) return undefined;
    throw Plix.error();
}

function sum() { return Plix.getParamDouble(Plix.LIBPLIX_PARAM_SUM); }
function count() { return Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENTS_COUNT); }

function collect() {
    Plix.readModelFlags();
    var paymentsCount = Plix.getParamInt(Plix.LIBPLIX_PARAM_CAP_PAYMENTS_COUNT);
    var totals = {receipts: {}};
    var receiptNames = utils.RECEIPT_TYPES.keyOrder;
    var paymentNames = utils.PAYMENT_TYPES.keyOrder;
    for (var r = 0; r < receiptNames.length; ++r) {
        var type = utils.RECEIPT_TYPES[receiptNames[r]];
        var receipt = {};
        receipt.count = counter(Plix.LIBPLIX_DT_RECEIPT_COUNT, count, type);
        receipt.sum = counter(Plix.LIBPLIX_DT_SHIFT_TOTALS, sum, type);
        receipt.payments = {};
        for (var p = 0; p < paymentNames.length; ++p)
            receipt.payments[paymentNames[p]] =
                counter(Plix.LIBPLIX_DT_PAYMENT_SUM, sum, type, utils.PAYMENT_TYPES[paymentNames[p]]);
        for (var extra = Plix.LIBPLIX_PT_OTHER + 1; extra < paymentsCount; ++extra)
            receipt.payments['userPaymentType-' + extra] = counter(Plix.LIBPLIX_DT_PAYMENT_SUM, sum, type, extra);
        totals.receipts[receiptNames[r]] = receipt;
    }
    totals.income = {sum: counter(Plix.LIBPLIX_DT_CASHIN_SUM, sum), count: counter(Plix.LIBPLIX_DT_CASHIN_COUNT, count)};
    totals.outcome = {sum: counter(Plix.LIBPLIX_DT_CASHOUT_SUM, sum),
        count: counter(Plix.LIBPLIX_DT_CASHOUT_COUNT, count)};
    totals.cashDrawer = {sum: counter(Plix.LIBPLIX_DT_CASH_SUM, sum)};
    totals.shiftNumber = counter(Plix.LIBPLIX_DT_SHIFT_STATE, function () {
        return Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_NUMBER);
    });
    return totals;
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
    return Plix.ok({shiftTotals: totals});
}
