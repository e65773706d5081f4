// Задание "getShiftStatus": номер и состояние смены; у закрытой смены ещё и
// число документов в ней, если ФН его отдаёт.
var utils = require('plix10_utils');

var SHIFT_STATES = ['closed', 'opened', 'expired'];

function execute(task) {
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_SHIFT_STATE);
    if (Plix.queryData() < 0) return Plix.error();
    var state = Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_STATE);
    var status = {
        number: Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_NUMBER),
        expiredTime: utils.dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_DATE_TIME)),
        state: SHIFT_STATES[state]
    };
    if (state === Plix.LIBPLIX_SS_CLOSED) {
        Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT);
        if (Plix.fnQueryData() === 0) status.documentsCount = Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENTS_COUNT);
    }
    return Plix.ok({shiftStatus: status});
}
