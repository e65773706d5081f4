// Задание "getRegistrationInfo": текущие данные регистрации из ФН и
// настройки связи с ОФД и ИСМ из ККТ.
var utils = require('plix10_utils');

// Биты тега 1062 в порядке ответа; ЕНВД есть среди значений ФН, хотя в
// заданиях его больше не указать.
var TAXATION_BITS = [
    ['osn', Plix.LIBPLIX_TT_OSN], ['usnIncome', Plix.LIBPLIX_TT_USN_INCOME],
    ['usnIncomeOutcome', Plix.LIBPLIX_TT_USN_INCOME_OUTCOME], ['envd', Plix.LIBPLIX_TT_ENVD],
    ['esn', Plix.LIBPLIX_TT_ESN], ['patent', Plix.LIBPLIX_TT_PATENT]
];

var FFD_NAMES = {100: '1.0', 105: '1.05', 110: '1.1', 120: '1.2'};

// Признаки применения ККТ (тег 1290 формата 1.2): номер бита у каждого.
var USAGE_BITS = [
    ['machineInstallation', 1], ['bso', 2], ['internet', 5], ['excise', 6], ['service', 9], ['gambling', 10],
    ['lottery', 11]
];
// Те же признаки до формата 1.2 — отдельные теги.
var USAGE_TAGS = [
    ['machineInstallation', 1221], ['bso', 1110], ['internet', 1108], ['excise', 1207], ['service', 1109],
    ['gambling', 1193], ['lottery', 1126]
];

function fnQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, type);
    return Plix.fnQueryData() === 0;
}

function namesOfBits(mask, pairs) {
    var names = [];
    for (var i = 0; i < pairs.length; ++i)
        if ((mask & pairs[i][1]) !== 0) names.push(pairs[i][0]);
    return names;
}

function agentBits() {
    var keys = utils.AGENT_TYPES.keyOrder;
    var pairs = [];
    for (var i = 0; i < keys.length; ++i) pairs.push([keys[i], utils.AGENT_TYPES[keys[i]]]);
    return pairs;
}

function nameOfValue(value, pairs) {
    for (var i = 0; i < pairs.length; ++i)
        if (pairs[i][1] === value) return pairs[i][0];
    return undefined;
}

var CHANNELS = [];
for (var channelName in registration.OFD_CHANNELS) CHANNELS.push([channelName, registration.OFD_CHANNELS[channelName]]);

// Ошибка чтения настройки не проверяется: тогда в ответе пустое значение.
function readSetting(number) {
    Plix.setParam(Plix.LIBPLIX_PARAM_SETTING_ID, number);
    Plix.readDeviceSetting();
}

function settingText(number) {
    readSetting(number);
    return Plix.getParamString(Plix.LIBPLIX_PARAM_SETTING_VALUE);
}

function settingNumber(number) {
    readSetting(number);
    return Plix.getParamInt(Plix.LIBPLIX_PARAM_SETTING_VALUE);
}

function execute(task) {
    if (!fnQuery(Plix.LIBPLIX_FNDT_REG_INFO)) return Plix.error();
    var paymentsAddress = Plix.getParamString(1009);
    var paymentsPlace = Plix.getParamString(1187);
    var organization = {
        name: Plix.getParamString(1048),
        vatin: Plix.getParamString(1018),
        email: Plix.getParamString(1117),
        taxationTypes: namesOfBits(Plix.getParamInt(1062), TAXATION_BITS),
        agents: namesOfBits(Plix.getParamInt(1057), agentBits()),
        paymentsAddress: paymentsAddress,
        address: paymentsAddress
    };
    var ffdVersion = Plix.getParamInt(1209);
    var device = {
        paymentsPlace: paymentsPlace,
        fnsUrl: Plix.getParamString(1060),
        registrationNumber: Plix.getParamString(1037),
        offlineMode: Plix.getParamBool(1002),
        encryption: Plix.getParamBool(1056),
        autoMode: Plix.getParamBool(1001),
        machineNumber: Plix.getParamString(1036),
        paymentsAddress: paymentsPlace
    };
    if (Object.prototype.hasOwnProperty.call(FFD_NAMES, ffdVersion)) device.ffdVersion = FFD_NAMES[ffdVersion];
    var ofd = {name: Plix.getParamString(1046), vatin: Plix.getParamString(1017)};
    var i;
    var isFfd12 = ffdVersion >= Plix.LIBPLIX_FFD_1_2;
    if (isFfd12) {
        for (i = 0; i < registration.ACTIVITY_PARAMS.length; ++i)
            device[registration.ACTIVITY_PARAMS[i][0]] = Plix.getParamBool(registration.ACTIVITY_PARAMS[i][1]);
        if (!fnQuery(Plix.LIBPLIX_FNDT_LAST_REGISTRATION)) return Plix.error();
        var registrations = Plix.getParamInt(Plix.LIBPLIX_PARAM_REGISTRATIONS_COUNT);
        Plix.setParam(Plix.LIBPLIX_PARAM_REGISTRATION_NUMBER, registrations);
        Plix.setParam(Plix.LIBPLIX_PARAM_TAG_NUMBER, 1290);
        if (!fnQuery(Plix.LIBPLIX_FNDT_REGISTRATION_TLV)) return Plix.error();
        var usage = Plix.getParamInt(Plix.LIBPLIX_PARAM_TAG_VALUE);
        for (i = 0; i < USAGE_BITS.length; ++i) device[USAGE_BITS[i][0]] = (usage & (1 << USAGE_BITS[i][1])) !== 0;
    } else {
        for (i = 0; i < USAGE_TAGS.length; ++i) device[USAGE_TAGS[i][0]] = Plix.getParamBool(USAGE_TAGS[i][1]);
    }

    ofd.host = settingText(273);
    ofd.port = settingNumber(274);
    ofd.dns = settingText(275);
    var taxation = nameOfValue(settingNumber(50), TAXATION_BITS);
    if (taxation !== undefined) device.defaultTaxationType = taxation;
    var channel = nameOfValue(settingNumber(276), CHANNELS);
    if (channel !== undefined) device.ofdChannel = channel;

    var answer = {organization: organization, device: device, ofd: ofd};
    if (isFfd12) answer.ism = {host: settingText(1000), port: settingNumber(1001)};
    return Plix.ok(answer);
}
