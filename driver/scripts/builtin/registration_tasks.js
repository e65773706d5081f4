// Регистрация ККТ, перерегистрации и закрытие архива ФН: общие проверки
// документа и общая последовательность заданий "registration", "fnChange",
// "changeRegistrationParameters" и "closeArchive". Всё, что можно проверить
// по заданию, проверяется до первого обращения к ККТ.
// Это не модуль библиотеки: текст встраивается перед текстом каждого из
// заданий регистрации (и "getRegistrationInfo"), а пользовательскому
// сценарию по имени не достаётся.
var registration = (function () {
var exports = {};

var utils = require('plix10_utils');
var validators = require('plix10_validators');

var InvalidJsonValueError = validators.InvalidJsonValueError;

// Канал обмена с ОФД: значения настройки 276.
var OFD_CHANNELS = {usb: 1, ethernet: 2, wifi: 3, gsm: 4, proto: 5, tcpipOsStack: 6};
exports.OFD_CHANNELS = OFD_CHANNELS;
var TAXATION_NAMES = Object.keys(utils.TAXATION_TYPES);
var AGENT_NAMES = Object.keys(utils.AGENT_TYPES);
var FFD_NAMES = Object.keys(utils.FFD_VERSIONS);

// Причины перерегистрации для формата 1.05 (тег 1101).
var REASONS = {fnChange: 1, ofdChange: 2, attributesChange: 3, settingsChange: 4};

var DEVICE_STRINGS = ['registrationNumber', 'fnsUrl', 'machineNumber', 'paymentsAddress', 'paymentsPlace'];
var DEVICE_FLAGS = ['offlineMode', 'machineInstallation', 'bso', 'encryption', 'autoMode', 'internet', 'service',
    'excise', 'gambling', 'lottery', 'pawnShop', 'insurance', 'marking', 'vending', 'catering', 'wholesale'];

// Флаги устройства, которые идут в ФН тегами.
var DEVICE_FLAG_TAGS = [
    ['offlineMode', 1002], ['encryption', 1056], ['service', 1109], ['excise', 1207], ['gambling', 1193],
    ['lottery', 1126], ['bso', 1110], ['internet', 1108], ['machineInstallation', 1221]
];

// Признаки деятельности формата 1.2.
var ACTIVITY_PARAMS = [
    ['pawnShop', Plix.LIBPLIX_PARAM_PAWN_SHOP_ACTIVITY], ['insurance', Plix.LIBPLIX_PARAM_INSURANCE_ACTIVITY],
    ['marking', Plix.LIBPLIX_PARAM_TRADE_MARKED_PRODUCTS], ['vending', Plix.LIBPLIX_PARAM_VENDING],
    ['catering', Plix.LIBPLIX_PARAM_CATERING], ['wholesale', Plix.LIBPLIX_PARAM_WHOLESALE]
];
exports.ACTIVITY_PARAMS = ACTIVITY_PARAMS;

function isEmpty(value) {
    return validators.isMissing(value) || value === '';
}

function eachElement(items, name, check) {
    if (!Array.isArray(items)) return;
    for (var i = 0; i < items.length; ++i) check(items[i], name + '[' + i + ']');
}

function validateOperator(task) {
    validators.mustObjectOrMissingValidator(task.operator, 'operator', function (operator) {
        validators.mustString(operator.name, 'operator.name');
        validators.mustStringOrMissing(operator.vatin, 'operator.vatin');
    });
}

function validateAdditionalAttribute(task) {
    validators.mustObjectOrMissingValidator(task.additionalAttribute, 'additionalAttribute', function (attribute) {
        validators.mustStringOrMissing(attribute.name, 'additionalAttribute.name');
        validators.mustStringOrMissing(attribute.value, 'additionalAttribute.value');
    });
}

function validateOrganization(organization) {
    validators.mustObject(organization, 'organization');
    var strings = ['name', 'vatin', 'email', 'address', 'paymentsAddress'];
    for (var i = 0; i < strings.length; ++i)
        validators.mustStringOrMissing(organization[strings[i]], 'organization.' + strings[i]);
    validators.mustArrayOrMissing(organization.taxationTypes, 'organization.taxationTypes');
    eachElement(organization.taxationTypes, 'organization.taxationTypes', function (type, path) {
        validators.mustStringValues(type, path, TAXATION_NAMES);
    });
    validators.mustArrayOrMissing(organization.agents, 'organization.agents');
    eachElement(organization.agents, 'organization.agents', function (agent, path) {
        validators.mustStringValues(agent, path, AGENT_NAMES);
    });
}

function validateDevice(device, organization) {
    validators.mustObject(device, 'device');
    for (var i = 0; i < DEVICE_STRINGS.length; ++i)
        validators.mustStringOrMissing(device[DEVICE_STRINGS[i]], 'device.' + DEVICE_STRINGS[i]);
    for (var j = 0; j < DEVICE_FLAGS.length; ++j)
        validators.mustBooleanOrMissing(device[DEVICE_FLAGS[j]], 'device.' + DEVICE_FLAGS[j]);
    // Система налогообложения по умолчанию — одна из указанных у организации;
    // без их списка выбрать её не из чего.
    validators.mustStringOrMissing(device.defaultTaxationType, 'device.defaultTaxationType');
    if (!isEmpty(device.defaultTaxationType)) {
        var types = Array.isArray(organization.taxationTypes) ? organization.taxationTypes : [];
        if (types.indexOf(device.defaultTaxationType) < 0)
            throw new InvalidJsonValueError('device.defaultTaxationType', device.defaultTaxationType);
    }
    validators.mustStringOrMissingValues(device.ofdChannel, 'device.ofdChannel', Object.keys(OFD_CHANNELS));
    validators.mustStringValues(device.ffdVersion, 'device.ffdVersion', FFD_NAMES);
}

function validateOfd(ofd) {
    validators.mustObject(ofd, 'ofd');
    var strings = ['name', 'vatin', 'host', 'dns'];
    for (var i = 0; i < strings.length; ++i) validators.mustStringOrMissing(ofd[strings[i]], 'ofd.' + strings[i]);
    validators.mustNumberOrMissing(ofd.port, 'ofd.port');
}

function validateRegistration(task, operation) {
    validateOperator(task);
    if (operation !== Plix.LIBPLIX_FNOP_REGISTRATION) {
        validators.mustArrayOrMissing(task.changeInfoReasons, 'changeInfoReasons');
        eachElement(task.changeInfoReasons, 'changeInfoReasons', function (reason, path) {
            validators.mustNumber(reason, path);
        });
    }
    validators.mustBooleanOrMissing(task.electronically, 'electronically');
    validateOrganization(task.organization);
    validateDevice(task.device, task.organization);
    validateOfd(task.ofd);
    validateAdditionalAttribute(task);
    // Причина перерегистрации 1.05 проверяется здесь, а не после записи
    // настроек ОФД и ИСМ: иначе задание провалилось бы с уже изменённой ККТ.
    if (operation === Plix.LIBPLIX_FNOP_CHANGE_PARAMETERS && task.device.ffdVersion === '1.05' &&
        !(typeof task.reason === 'string' && Object.prototype.hasOwnProperty.call(REASONS, task.reason)))
        throw new InvalidJsonValueError('reason', task.reason);
}

function validateCloseArchive(task) {
    validateOperator(task);
    validators.mustBooleanOrMissing(task.electronically, 'electronically');
    validateAdditionalAttribute(task);
    validators.mustStringOrMissing(task.address, 'address');
    validators.mustStringOrMissing(task.paymentAddress, 'paymentAddress');
}

function check(task, operation) {
    if (operation === Plix.LIBPLIX_FNOP_CLOSE_ARCHIVE)
        return validators.validateTask(validateCloseArchive, task);
    return validators.validateTask(function () { validateRegistration(task, operation); }, task);
}
exports.validateTask = check;

function deviceQuery(type) {
    Plix.setParam(Plix.LIBPLIX_PARAM_DATA_TYPE, type);
    return Plix.queryData() === 0;
}

// Незакрытый документ отменяется; отказ с кодом, при котором документа
// просто нет, не мешает.
function cancelOpenDocument() {
    return Plix.cancelReceipt() === 0 || utils.isNormalCancelError(Plix.errorCode());
}

function loginOperator(operator) {
    if (validators.isMissing(operator)) return true;
    Plix.setParam(1021, operator.name);
    Plix.setParam(1203, operator.vatin, Plix.IGNORE_IF_EMPTY);
    return Plix.operatorLogin() === 0;
}

// Настройка ККТ; отказ с кодом, который tolerated() прощает, не ошибка,
// но о незаписанной настройке (field — поле задания) остаётся предупреждение.
function writeSetting(number, value, tolerated, field) {
    Plix.setParam(Plix.LIBPLIX_PARAM_SETTING_ID, number);
    Plix.setParam(Plix.LIBPLIX_PARAM_SETTING_VALUE, value);
    if (Plix.writeDeviceSetting() === 0) return true;
    if (!tolerated(Plix.errorCode())) return false;
    Plix.logWrite('FiscalPrinter', Plix.LIBPLIX_LOG_WARN, 'Настройка ККТ ' + number + ' (' + field +
        ') не записана: ' + Plix.errorDescription());
    return true;
}

function isPort(value) {
    return typeof value === 'number' && value >= 0;
}

// Настройки связи с ОФД и ИСМ и система налогообложения по умолчанию;
// false — отказ ККТ, который не прощается.
function writeSettings(task, ffdVersion, offline) {
    // Настройка, которой нет у модели ККТ, без скрипта настроек даёт 234:
    // для ККТ это то же, что отказ 11, и регистрация идёт дальше.
    var connection = function (code) {
        return code === Plix.LIBPLIX_ERROR_NOT_SUPPORTED || code === Plix.LIBPLIX_ERROR_INVALID_SCRIPT_NAME || offline;
    };
    var ofd = task.ofd;
    if (!isEmpty(ofd.host) && !writeSetting(273, ofd.host, connection, 'ofd.host')) return false;
    if (isPort(ofd.port) && !writeSetting(274, ofd.port, connection, 'ofd.port')) return false;
    if (!isEmpty(ofd.dns) && !writeSetting(275, ofd.dns, connection, 'ofd.dns')) return false;
    var channel = task.device.ofdChannel;
    if (!isEmpty(channel) && !writeSetting(276, OFD_CHANNELS[channel], connection, 'device.ofdChannel')) return false;
    if (ffdVersion === Plix.LIBPLIX_FFD_1_2 && !validators.isMissing(task.ism)) {
        if (!isEmpty(task.ism.host) && !writeSetting(1000, task.ism.host, connection, 'ism.host')) return false;
        if (isPort(task.ism.port) && !writeSetting(1001, task.ism.port, connection, 'ism.port')) return false;
    }
    // Без скриптов настройки налогообложения ККТ её не хранит, и это не ошибка.
    if (!isEmpty(task.device.defaultTaxationType)) {
        var taxation = function (code) {
            return code === Plix.LIBPLIX_ERROR_NOT_SUPPORTED || code === Plix.LIBPLIX_ERROR_INVALID_SCRIPT_NUMBER ||
                code === Plix.LIBPLIX_ERROR_SCRIPTS_FAULT;
        };
        if (!writeSetting(50, utils.TAXATION_TYPES[task.device.defaultTaxationType], taxation,
                'device.defaultTaxationType')) return false;
    }
    return true;
}

function orOfNames(names, values) {
    var mask = 0;
    if (Array.isArray(names)) for (var i = 0; i < names.length; ++i) mask |= values[names[i]];
    return mask;
}

// Дополнительный реквизит: значение — байты из Base64 или сам текст.
function setAdditionalAttribute(attribute) {
    if (validators.isMissing(attribute)) return;
    Plix.setParam(Plix.LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE, attribute.name, Plix.IGNORE_IF_EMPTY);
    var value = attribute.value;
    if (typeof value === 'string') {
        try {
            value = Duktape.dec('base64', value);
        } catch (e) {
            value = attribute.value;
        }
    }
    Plix.setParam(Plix.LIBPLIX_PARAM_ADDITIONAL_DATA, value, Plix.IGNORE_IF_EMPTY);
}

function setReasons(task, operation, ffdVersion) {
    if (ffdVersion === Plix.LIBPLIX_FFD_1_0_5) {
        if (operation === Plix.LIBPLIX_FNOP_CHANGE_PARAMETERS) Plix.setParam(1101, REASONS[task.reason]);
        else Plix.setParam(1101, operation === Plix.LIBPLIX_FNOP_CHANGE_FN ? 1 : 0);
        return;
    }
    var mask = 0;
    if (operation !== Plix.LIBPLIX_FNOP_REGISTRATION && Array.isArray(task.changeInfoReasons))
        for (var i = 0; i < task.changeInfoReasons.length; ++i) mask |= 1 << task.changeInfoReasons[i];
    if (operation === Plix.LIBPLIX_FNOP_CHANGE_FN) mask |= 1;
    Plix.setParam(1205, ToUInt32(mask));
}

function setRegistrationAttributes(task, operation, ffdVersion) {
    var organization = task.organization;
    var device = task.device;
    var ofd = task.ofd;
    var set = function (tag, value) { Plix.setParam(tag, value, Plix.IGNORE_IF_EMPTY); };
    if (operation !== Plix.LIBPLIX_FNOP_CHANGE_PARAMETERS) {
        set(1037, device.registrationNumber);
        set(1018, organization.vatin);
    }
    // Без ОФД его ИНН заменяют нули.
    set(1017, device.offlineMode === true ? '000000000000' : ofd.vatin);
    set(1046, ofd.name);
    set(1048, organization.name);
    set(1009, validators.isMissing(organization.paymentsAddress) ? organization.address : organization.paymentsAddress);
    set(1117, organization.email);
    set(1187, validators.isMissing(device.paymentsPlace) ? device.paymentsAddress : device.paymentsPlace);
    for (var i = 0; i < DEVICE_FLAG_TAGS.length; ++i) set(DEVICE_FLAG_TAGS[i][1], device[DEVICE_FLAG_TAGS[i][0]]);
    set(1060, device.fnsUrl);
    set(1001, device.autoMode);
    if (device.autoMode === true) set(1036, device.machineNumber);
    Plix.setParam(1209, ffdVersion);
    Plix.setParam(1062, orOfNames(organization.taxationTypes, utils.TAXATION_TYPES));
    if (ffdVersion < Plix.LIBPLIX_FFD_1_2) {
        Plix.setParam(1057, orOfNames(organization.agents, utils.AGENT_TYPES));
    } else {
        for (var j = 0; j < ACTIVITY_PARAMS.length; ++j) set(ACTIVITY_PARAMS[j][1], device[ACTIVITY_PARAMS[j][0]]);
    }
    setAdditionalAttribute(task.additionalAttribute);
}

// Операция с ФН. Её ошибка после закрытого документа (например, сбой
// печати) не мешает: документ сделан. undefined — успех, иначе ошибка.
function runFnOperation(operation) {
    if (Plix.fnOperation() === 0) return undefined;
    var failure = Plix.error();
    if (failure.error === Plix.LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT) return failure;
    if (Plix.checkDocumentClosed() !== 0 || !Plix.getParamBool(Plix.LIBPLIX_PARAM_DOCUMENT_CLOSED)) return failure;
    if (operation === Plix.LIBPLIX_FNOP_REGISTRATION &&
        !(deviceQuery(Plix.LIBPLIX_DT_STATUS) && Plix.getParamBool(Plix.LIBPLIX_PARAM_FISCAL)))
        return failure;
    return undefined;
}

function documentResult() {
    return utils.getFiscalDocumentResult(undefined, undefined);
}

function executeRegistration(task, operation) {
    var ffdVersion = utils.FFD_VERSIONS[task.device.ffdVersion];
    // Недопечатанный отчёт о закрытии смены иначе выглядел бы открытой сменой.
    Plix.continuePrint();
    if (!cancelOpenDocument()) return Plix.error();
    if (!deviceQuery(Plix.LIBPLIX_DT_STATUS)) return Plix.error();
    if (operation !== Plix.LIBPLIX_FNOP_REGISTRATION && !Plix.getParamBool(Plix.LIBPLIX_PARAM_FISCAL))
        return Plix.result(Plix.LIBPLIX_ERROR_FISCAL_PRINTER_NOT_ACTIVATED);
    if (Plix.getParamInt(Plix.LIBPLIX_PARAM_SHIFT_STATE) !== Plix.LIBPLIX_SS_CLOSED)
        return Plix.result(Plix.LIBPLIX_ERROR_DENIED_IN_OPENED_SHIFT);

    // Перерегистрация без смены режима остаётся в режиме, записанном в ФН.
    var offline = task.device.offlineMode === true;
    if (operation === Plix.LIBPLIX_FNOP_CHANGE_PARAMETERS) {
        Plix.setParam(Plix.LIBPLIX_PARAM_FN_DATA_TYPE, Plix.LIBPLIX_FNDT_TAG_VALUE);
        Plix.setParam(Plix.LIBPLIX_PARAM_TAG_NUMBER, 1002);
        if (Plix.fnQueryData() !== 0) return Plix.error();
        if (typeof task.device.offlineMode !== 'boolean') offline = Plix.getParamBool(Plix.LIBPLIX_PARAM_TAG_VALUE);
    }

    if (!loginOperator(task.operator)) return Plix.error();
    if (!writeSettings(task, ffdVersion, offline)) return Plix.error();
    if (Plix.commitSettings() !== 0) return Plix.error();

    Plix.setParam(Plix.LIBPLIX_PARAM_FN_OPERATION_TYPE, operation);
    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_ELECTRONICALLY, task.electronically, Plix.IGNORE_IF_EMPTY);
    setReasons(task, operation, ffdVersion);
    setRegistrationAttributes(task, operation, ffdVersion);
    var failure = runFnOperation(operation);
    return failure !== undefined ? failure : documentResult();
}

function executeCloseArchive(task) {
    if (!cancelOpenDocument()) return Plix.error();
    if (!loginOperator(task.operator)) return Plix.error();
    Plix.setParam(Plix.LIBPLIX_PARAM_FN_OPERATION_TYPE, Plix.LIBPLIX_FNOP_CLOSE_ARCHIVE);
    Plix.setParam(Plix.LIBPLIX_PARAM_REPORT_ELECTRONICALLY, task.electronically, Plix.IGNORE_IF_EMPTY);
    setAdditionalAttribute(task.additionalAttribute);
    if (!validators.isMissing(task.address)) Plix.setParam(1009, task.address);
    if (!validators.isMissing(task.paymentAddress)) Plix.setParam(1187, task.paymentAddress);
    var failure = runFnOperation(Plix.LIBPLIX_FNOP_CLOSE_ARCHIVE);
    return failure !== undefined ? failure : documentResult();
}

exports.execute = function (task, operation) {
    var checked = check(task, operation);
    if (checked.isError) return checked;
    if (operation === Plix.LIBPLIX_FNOP_CLOSE_ARCHIVE) return executeCloseArchive(task);
    return executeRegistration(task, operation);
};

return exports;
})();

