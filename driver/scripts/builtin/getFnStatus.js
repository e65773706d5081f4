// Задание "getFnStatus": номер последнего документа, номер чека в смене и
// предупреждения ФН.
function fnQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, type);
    return Plix.fnQueryData() === 0;
}

function execute(task) {
    var status = {};
    if (!fnQuery(Plix.LIBPLIX_FNDT_LAST_DOCUMENT)) return Plix.error();
    status.fiscalDocumentNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_DOCUMENT_NUMBER);
    if (!fnQuery(Plix.LIBPLIX_FNDT_SHIFT)) return Plix.error();
    status.fiscalReceiptNumber = Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_NUMBER);
    if (!fnQuery(Plix.LIBPLIX_FNDT_FN_INFO)) return Plix.error();
    status.warnings = {
        criticalError: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_CRITICAL_ERROR),
        memoryOverflow: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_MEMORY_OVERFLOW),
        needReplacement: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_NEED_REPLACEMENT),
        ofdTimeout: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_OFD_TIMEOUT),
        resourceExhausted: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED)
    };
    return Plix.ok({fnStatus: status});
}
