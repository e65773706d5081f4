// Задание "getFnInfo": версии ФФД, срок действия, ресурс перерегистраций,
// фаза жизни и предупреждения ФН.
var utils = require('plix10_utils');

var FFD_NAMES = {100: '1.0', 105: '1.05', 110: '1.1', 120: '1.2'};
var LIVE_PHASES = {0: 'init', 1: 'configured', 3: 'fiscalMode', 7: 'postFiscalMode', 15: 'accessArchive'};

function nameOf(names, value) {
    return Object.prototype.hasOwnProperty.call(names, value) ? names[value] : undefined;
}

function fnQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, type);
    return Plix.fnQueryData() === 0;
}

function execute(task) {
    var info = {};
    if (!fnQuery(Plix.LIBPLIX_FNDT_FFD_VERSIONS)) return Plix.error();
    info.ffdVersion = nameOf(FFD_NAMES, Plix.getParamInt(Plix.LIBPLIX_PARAM_DEVICE_FFD_VERSION));
    info.fnFfdVersion = nameOf(FFD_NAMES, Plix.getParamInt(Plix.LIBPLIX_PARAM_FN_FFD_VERSION));
    if (!fnQuery(Plix.LIBPLIX_FNDT_VALIDITY)) return Plix.error();
    info.numberOfRegistrations = Plix.getParamInt(Plix.LIBPLIX_PARAM_REGISTRATIONS_COUNT);
    info.registrationsRemaining = Plix.getParamInt(Plix.LIBPLIX_PARAM_REGISTRATIONS_REMAIN);
    info.validityDate = utils.dateToIsoString(Plix.getParamDateTime(Plix.LIBPLIX_PARAM_DATE_TIME));
    if (!fnQuery(Plix.LIBPLIX_FNDT_FN_INFO)) return Plix.error();
    info.serial = Plix.getParamString(Plix.LIBPLIX_PARAM_SERIAL_NUMBER);
    info.version = Plix.getParamString(Plix.LIBPLIX_PARAM_FN_VERSION);
    info.execution = Plix.getParamString(Plix.LIBPLIX_PARAM_FN_EXECUTION);
    info.fnContainsKeysUpdaterServerUri = Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_CONTAINS_KEYS_UPDATER_SERVER_URI);
    info.livePhase = nameOf(LIVE_PHASES, Plix.getParamInt(Plix.LIBPLIX_PARAM_FN_STATE)) || 'unknown';
    info.warnings = {
        criticalError: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_CRITICAL_ERROR),
        memoryOverflow: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_MEMORY_OVERFLOW),
        needReplacement: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_NEED_REPLACEMENT),
        ofdTimeout: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_OFD_TIMEOUT),
        resourceExhausted: Plix.getParamBool(Plix.LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED)
    };
    return Plix.ok({fnInfo: info});
}
