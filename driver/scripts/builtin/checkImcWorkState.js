// Задание "checkImcWorkState": состояние работы с кодами маркировки в ФН и в
// ККТ. Ответ строится из выходных параметров, как они есть, даже после
// неудачного запроса.
var utils = require('plix10_utils');

function name(table, id) {
    return utils.extractKeyValue(table, Plix.getParamInt(id));
}

function execute(task) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_MARKING_MODE_STATUS);
    Plix.fnQueryData();
    return Plix.ok({
        fm: {
            status: name(utils.MARKING_MODE_CHECKING_STATUS, Plix.LIBPLIX_PARAM_MARKING_MODE_CHECKING_STATUS),
            checkingCount: Plix.getParamInt(Plix.LIBPLIX_PARAM_MARK_CHECKING_COUNT),
            soldImcCount: Plix.getParamInt(Plix.LIBPLIX_PARAM_MARK_SOLD_COUNT),
            noticeIsBegin: Plix.getParamBool(Plix.LIBPLIX_PARAM_NOTICE_IS_BEGIN),
            noticeFreeMemory: name(utils.NOTICE_FREE_MEMORY, Plix.LIBPLIX_PARAM_NOTICE_FREE_MEMORY),
            noticeUnsentCount: Plix.getParamInt(Plix.LIBPLIX_PARAM_NOTICE_COUNT)
        },
        ecr: {
            status: name(utils.MARK_CHECKING_STATUS_IN_CASH, Plix.LIBPLIX_PARAM_MARK_CHECKING_STATUS_IN_CASH),
            type: name(utils.MARK_CHECKING_TYPE_IN_CASH, Plix.LIBPLIX_PARAM_MARK_CHECKING_TYPE_IN_CASH),
            stage: name(utils.MARK_CHECKING_STAGE_IN_CASH, Plix.LIBPLIX_PARAM_MARK_CHECKING_STAGE_IN_CASH)
        }
    });
}
