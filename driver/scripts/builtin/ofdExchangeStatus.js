// Задание "ofdExchangeStatus": неотправленные в ОФД документы и ошибки обмена.
var utils = require('plix10_utils');

function fnQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, type);
    return Plix.fnQueryData() === 0;
}

function execute(task) {
    if (!fnQuery(Plix.LIBPLIX_FNDT_OFD_EXCHANGE_STATUS)) return Plix.error();
    var status = {
        notSentCount: Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENTS_COUNT),
        notSentFirstDocDateTime: utils.dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_DATE_TIME)),
        notSentFirstDocNumber: Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER),
        lastSuccessKeysUpdate: utils.dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_LAST_SUCCESSFUL_OKP))
    };
    var warnings = {};
    if (Plix.isParamAvailable(Plix.LIBPLIX_PARAM_DATA_FOR_SEND_IS_EMPTY))
        warnings.dataForSendIsEmpty = Plix.getParamBool(Plix.LIBPLIX_PARAM_DATA_FOR_SEND_IS_EMPTY);
    // Пустой объект ошибок — неудачный запрос их из ФН.
    var errors = utils.getOfdExchangeErrors();
    if (Object.keys(errors).length === 0) return Plix.error();
    return Plix.ok({status: status, errors: errors, warnings: warnings});
}
