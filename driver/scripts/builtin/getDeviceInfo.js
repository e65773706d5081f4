// Задание "getDeviceInfo": модель, прошивка, ширина ленты и версии ФФД.
var FFD_NAMES = {100: '1.0', 105: '1.05', 110: '1.1', 120: '1.2'};

function ffdName(version) {
    return Object.prototype.hasOwnProperty.call(FFD_NAMES, version) ? FFD_NAMES[version] : undefined;
}

function execute(task) {
    var info = {};
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_STATUS);
    if (Plix.queryData() < 0) return Plix.error();
    info.firmwareVersion = Plix.getParamString(Plix.LIBPLIX_PARAM_UNIT_VERSION);
    info.model = Plix.getParamInt(Plix.LIBPLIX_PARAM_MODEL);
    info.modelName = Plix.getParamString(Plix.LIBPLIX_PARAM_MODEL_NAME);
    info.receiptLineLength = Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_LINE_LENGTH);
    info.receiptLineLengthPix = Plix.getParamInt(Plix.LIBPLIX_PARAM_RECEIPT_LINE_LENGTH_PIX);
    info.serial = Plix.getParamString(Plix.LIBPLIX_PARAM_SERIAL_NUMBER);

    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, Plix.LIBPLIX_DT_UNIT_VERSION);
    Plix.setParam(Plix.LIBPLIX_PARAM_UNIT_TYPE, Plix.LIBPLIX_UT_CONFIGURATION);
    if (Plix.queryData() < 0) return Plix.error();
    info.configurationVersion = Plix.getParamString(Plix.LIBPLIX_PARAM_UNIT_VERSION);

    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_FFD_VERSIONS);
    if (Plix.fnQueryData() < 0) return Plix.error();
    info.ffdVersion = ffdName(Plix.getParamInt(Plix.LIBPLIX_PARAM_DEVICE_FFD_VERSION));
    info.fnFfdVersion = ffdName(Plix.getParamInt(Plix.LIBPLIX_PARAM_FN_FFD_VERSION));
    return Plix.ok({deviceInfo: info});
}
