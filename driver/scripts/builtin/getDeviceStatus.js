// Задание "getDeviceStatus": текущее состояние ККТ.
var utils = require('plix10_utils');

var SHIFT_STATES = ['closed', 'opened', 'expired'];

function execute(task) {
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_STATUS);
    if (Plix.queryData() < 0) return Plix.error();
    var status = {
        blocked: Plix.getParamBool(Plix.LIBPLIX_PARAM_BLOCKED),
        coverOpened: Plix.getParamBool(Plix.LIBPLIX_PARAM_COVER_OPENED),
        currentDateTime: utils.dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_DATE_TIME)),
        fiscal: Plix.getParamBool(Plix.LIBPLIX_PARAM_FISCAL),
        fnFiscal: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_FISCAL),
        fnPresent: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_PRESENT),
        paperPresent: Plix.getParamBool(Plix.LIBPLIX_PARAM_RECEIPT_PAPER_PRESENT),
        cashDrawerOpened: Plix.getParamBool(Plix.LIBPLIX_PARAM_CASHDRAWER_OPENED),
        shift: SHIFT_STATES[Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_STATE)]
    };
    return Plix.ok({deviceStatus: status});
}
