// Задание "checkImcTime": время проверки кода в ФН и обмена с сервером, мс.
// Ответ строится из выходных параметров, как они есть.
function execute(task) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_CHECK_MARK_TIME);
    Plix.fnQueryData();
    return Plix.ok({
        fmCheckTime: Plix.getParamInt(Plix.LIBPLIX_PARAM_FN_CHECK_MARK_TIME),
        sendingTime: Plix.getParamInt(Plix.LIBPLIX_PARAM_SENDING_MARK_TIME),
        serverExchangeTime: Plix.getParamInt(Plix.LIBPLIX_PARAM_MARKING_SERVER_EXCHANGE_TIME),
        fullTime: Plix.getParamInt(Plix.LIBPLIX_PARAM_FULL_SENDING_MARK_TIME)
    });
}
