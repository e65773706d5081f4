// Задание "ismExchangeStatus": неотправленные в ИСМ уведомления и ошибки обмена.
var utils = require('plix10_utils');

function fnQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, type);
    return Plix.fnQueryData() === 0;
}

function codeAndText(code, text) {
    return {code: Plix.getParamInt(code), description: Plix.getParamString(text)};
}

function execute(task) {
    if (!fnQuery(Plix.LIBPLIX_FNDT_ISM_EXCHANGE_STATUS)) return Plix.error();
    var status = {
        notSentCount: Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENTS_COUNT),
        notSentFirstNoticeDateTime: utils.dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_DATE_TIME)),
        notSentFirstNoticeNumber: Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER)
    };
    var warnings = {};
    if (Plix.isParamAvailable(Plix.LIBPLIX_PARAM_DATA_FOR_SEND_IS_EMPTY))
        warnings.dataForSendIsEmpty = Plix.getParamBool(Plix.LIBPLIX_PARAM_DATA_FOR_SEND_IS_EMPTY);
    if (!fnQuery(Plix.LIBPLIX_FNDT_ISM_ERRORS)) return Plix.error();
    var errors = {
        fnCommandCode: Plix.getParamInt(Plix.LIBPLIX_PARAM_COMMAND_CODE),
        documentNumber: Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER),
        fn: codeAndText(Plix.LIBPLIX_PARAM_FN_ERROR, Plix.LIBPLIX_PARAM_FN_ERROR_TEXT),
        network: codeAndText(Plix.LIBPLIX_PARAM_NETWORK_ERROR, Plix.LIBPLIX_PARAM_NETWORK_ERROR_TEXT),
        ism: codeAndText(Plix.LIBPLIX_PARAM_ISM_ERROR, Plix.LIBPLIX_PARAM_ISM_ERROR_TEXT),
        lastSuccessConnectionDateTime: utils.dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_DATE_TIME))
    };
    return Plix.ok({status: status, errors: errors, warnings: warnings});
}
