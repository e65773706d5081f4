// Задание "getCashDrawerStatus": наличные в ящике и открыт ли он.
function execute(task) {
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_CASH_SUM);
    if (Plix.queryData() < 0) return Plix.error();
    var cashSum = Plix.getParamDouble(Plix.LIBPLIX_PARAM_SUM);
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_SHORT_STATUS);
    if (Plix.queryData() < 0) return Plix.error();
    return Plix.ok({
        counters: {cashSum: cashSum},
        cashDrawerStatus: {cashDrawerOpened: Plix.getParamBool(Plix.LIBPLIX_PARAM_CASHDRAWER_OPENED)}
    });
}
