// Проверка кодов маркировки: шаги проверки одного кода, ожидание ответа
// сервера и проверка списка кодов с принятием или отказом. Ошибки ККТ
// записываются в ответ по коду, задание при этом успешно.
var utils = require('plix10_utils');
var validators = require('plix10_validators');

var IGNORE = Plix.IGNORE_IF_EMPTY;
var DEFAULT_TIMEOUT = 60000;
var POLL_INTERVAL = 300;
var TIMEOUT_TEXT = 'Превышен таймаут ожидания ответа от сервера';

function bit(word, number) {
    return ((word >>> number) & 1) === 1;
}

function isGiven(value) {
    return value !== undefined && value !== null;
}

// Код маркировки может прийти и как есть, не в Base64.
function decodeBase64OrText(text) {
    try {
        return Duktape.dec('base64', text);
    } catch (e) {
        return text;
    }
}

function getOfflineValidation(errorCode, word) {
    return {
        fmCheck: bit(word, 0),
        fmCheckResult: bit(word, 1),
        fmCheckErrorReason: utils.extractKeyValue(utils.MARKING_FN_CHECK_ERROR_REASON, errorCode)
    };
}

function getItemInfoCheckResult(word) {
    return {
        imcCheckFlag: bit(word, 0),
        imcCheckResult: bit(word, 1),
        imcStatusInfo: bit(word, 2),
        imcEstimatedStatusCorrect: bit(word, 3),
        ecrStandAloneFlag: bit(word, 4)
    };
}

function getMarkOperatorResponse(word) {
    return {responseStatus: bit(word, 1), itemStatusCheck: bit(word, 3)};
}

function onlineResultWord() {
    return Plix.getParamInt(Plix.LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT);
}

// Теги ответа сервера есть в выходных параметрах, только когда они названы
// в списке тегов ответа.
function getOnlineValidation() {
    var validation = {itemInfoCheckResult: getItemInfoCheckResult(onlineResultWord())};
    var tags = Plix.getParamString(Plix.LIBPLIX_PARAM_TLV_LIST).split(';');
    var has = function (tag) { return tags.indexOf(String(tag)) >= 0; };
    if (has(2005)) validation.markOperatorResponse = getMarkOperatorResponse(Plix.getParamInt(2005));
    if (has(2109))
        validation.markOperatorItemStatus = utils.extractKeyValue(utils.MARKING_OPERATOR_ITEM_STATUS, Plix.getParamInt(2109));
    if (has(2105))
        validation.markOperatorResponseResult =
            utils.extractKeyValue(utils.MARKING_OPERATOR_RESPONSE_RESULT, Plix.getParamInt(2105));
    if (has(2100)) validation.imcType = utils.extractKeyValue(utils.MARKING_CODE_TYPES_1_2, Plix.getParamInt(2100));
    if (has(2101)) validation.imcBarcode = Plix.getParamString(2101);
    if (has(2102)) validation.imcModeProcessing = Plix.getParamInt(2102);
    return validation;
}

// Параметры проверки кода; флаги режима проверки есть только у задания одного кода.
function setCodeParams(params, withModeFlags) {
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_CODE, decodeBase64OrText(params.imc), IGNORE);
    if (isGiven(params.imcType))
        Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_CODE_TYPE, utils.parseMarkingCodeTypeFfd_1_2(params.imcType), IGNORE);
    if (isGiven(params.itemEstimatedStatus))
        Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_CODE_STATUS, utils.parseMarkingEstimatedStatus(params.itemEstimatedStatus), IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_PROCESSING_MODE, params.imcModeProcessing, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_QUANTITY, params.itemQuantity, IGNORE);
    if (isGiven(params.itemUnits))
        Plix.setParam(Plix.LIBPLIX_PARAM_MEASUREMENT_UNIT, utils.parseItemUnits(params.itemUnits), IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY, params.itemFractionalAmount, IGNORE);
    if (!withModeFlags) return;
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT, params.waitForResult, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_NOT_SEND_TO_SERVER, params.notSendToServer, IGNORE);
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_NOT_FORM_REQUEST, params.notFormRequest, IGNORE);
}

function validateCodeParams(params, singleCode) {
    validators.mustString(params.imc, 'imc');
    validators.mustDictValueOrMissing(params.imcType, 'imcType', utils.MARKING_CODE_TYPES_1_2);
    if (singleCode) {
        validators.mustDictValue(params.itemEstimatedStatus, 'itemEstimatedStatus', utils.MARKING_ESTIMATED_STATUS);
        validators.mustNumber(params.imcModeProcessing, 'imcModeProcessing');
    } else {
        validators.mustDictValueOrMissing(params.itemEstimatedStatus, 'itemEstimatedStatus', utils.MARKING_ESTIMATED_STATUS);
        validators.mustNumberOrMissing(params.imcModeProcessing, 'imcModeProcessing');
    }
    validators.mustNumberOrMissing(params.itemQuantity, 'itemQuantity');
    validators.mustDictValueOrMissing(params.itemUnits, 'itemUnits', utils.ITEM_UNITS);
    validators.mustStringOrMissing(params.itemFractionalAmount, 'itemFractionalAmount');
    if (!singleCode) return;
    validators.mustBooleanOrMissing(params.waitForResult, 'waitForResult');
    validators.mustBooleanOrMissing(params.notSendToServer, 'notSendToServer');
    validators.mustBooleanOrMissing(params.notFormRequest, 'notFormRequest');
}

function validateSingleCode(task) {
    validators.mustObject(task.params, 'params');
    validators.withPrefix('params', function () { validateCodeParams(task.params, true); });
}

function validateCodeList(task) {
    validators.mustObject(task.params, 'params');
    var list = Array.isArray(task.params) ? task.params : [];
    for (var i = 0; i < list.length; ++i) {
        (function (params, index) {
            validators.withPrefix('params[' + index + ']', function () { validateCodeParams(params, false); });
        })(list[i], i);
    }
}

function readOfflineValidation() {
    return getOfflineValidation(Plix.getParamInt(Plix.LIBPLIX_PARAM_MARKING_CODE_OFFLINE_VALIDATION_ERROR),
        Plix.getParamInt(Plix.LIBPLIX_PARAM_MARKING_CODE_VALIDATION_RESULT));
}

function onlineErrorCode() {
    return Plix.getParamInt(Plix.LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR);
}

function timeoutError() {
    return utils.driverErrorObject(Plix.LIBPLIX_ERROR_MARK_CHECK_TIMEOUT_EXPIRED, TIMEOUT_TEXT);
}

function executeBeginMarkingCodeValidation(task) {
    setCodeParams(task.params, true);
    if (Plix.beginMarkingCodeValidation() !== 0) return Plix.error();
    return Plix.ok({offlineValidation: readOfflineValidation()});
}

function executeGetMarkingCodeValidationStatus() {
    if (Plix.getMarkingCodeValidationStatus() !== 0) return Plix.ok({driverError: utils.driverErrorObject()});
    var answer = {ready: Plix.getParamBool(Plix.LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY)};
    if (answer.ready) {
        var code = onlineErrorCode();
        answer.driverError = utils.driverErrorObject(code,
            Plix.getParamString(Plix.LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR_DESCRIPTION));
        answer.sentImcRequest = Plix.getParamBool(Plix.LIBPLIX_PARAM_IS_REQUEST_SENT);
        if (code === 0) answer.onlineValidation = getOnlineValidation();
    }
    return Plix.ok(answer);
}

// Ждёт ответа по коду, опрашивая состояние раз в 300 мс; false — ожидание
// кончилось ошибкой, она записана в ответ.
function waitForAnswer(answer, started, timeout) {
    for (;;) {
        if (Plix.getMarkingCodeValidationStatus() !== 0) {
            answer.driverError = utils.driverErrorObject();
            return false;
        }
        if (Plix.getParamBool(Plix.LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY)) return true;
        if (Date.now() - started >= timeout) {
            answer.driverError = timeoutError();
            return false;
        }
        sleep(POLL_INTERVAL);
    }
}

// Код, проверку которого не приняли и не отклонили, не остаётся начатым.
function abandon(answer, answers) {
    Plix.cancelMarkingCodeValidation();
    answers.push(answer);
}

function isFullyChecked(validation) {
    var check = validation.itemInfoCheckResult;
    return check.imcCheckFlag && check.imcCheckResult && check.imcStatusInfo && check.imcEstimatedStatusCorrect;
}

// Принятие или отказ; у неудачного — ошибка в ответ и отмена проверки.
function finishCode(answer, answers, accept) {
    var failed = (accept ? Plix.acceptMarkingCode() : Plix.declineMarkingCode()) !== 0;
    if (failed) {
        answer.driverError = utils.driverErrorObject();
        abandon(answer, answers);
        return;
    }
    if (accept) answer.itemInfoCheckResult = getItemInfoCheckResult(onlineResultWord());
    answers.push(answer);
}

function validateOneMark(params, wait, timeout, answers) {
    var answer = {};
    setCodeParams(params, false);
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT, wait);
    var started = Date.now();
    if (Plix.beginMarkingCodeValidation() !== 0) {
        answer.driverError = utils.driverErrorObject();
        return abandon(answer, answers);
    }
    answer.offlineValidation = readOfflineValidation();
    if (!waitForAnswer(answer, started, timeout)) return abandon(answer, answers);
    if (wait) {
        answer.onlineValidation = getOnlineValidation();
        answer.driverError = utils.driverErrorObject(onlineErrorCode());
    }
    answer.sentImcRequest = Plix.getParamBool(Plix.LIBPLIX_PARAM_IS_REQUEST_SENT);
    if (!wait) {
        if (Plix.getMarkingCodeValidationStatus() !== 0) {
            answer.driverError = utils.driverErrorObject();
            return abandon(answer, answers);
        }
        return finishCode(answer, answers, true);
    }
    finishCode(answer, answers, isFullyChecked(answer.onlineValidation));
}

function codeList(task) {
    return Array.isArray(task.params) ? task.params : [];
}

function executeValidateMarks(task) {
    var wait = typeof task.waitForResult === 'boolean' ? task.waitForResult : true;
    var timeout = typeof task.timeout === 'number' ? task.timeout : DEFAULT_TIMEOUT;
    var answers = [];
    var list = codeList(task);
    for (var i = 0; i < list.length; ++i) validateOneMark(list[i], wait, timeout, answers);
    return answers;
}

// Без запроса к серверу: код проверяет только ФН, и он попадает в таблицу
// проверенных кодов для следующего чека.
function bufferOneMark(params, answers) {
    var answer = {};
    setCodeParams(params, false);
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT, false);
    Plix.setParam(Plix.LIBPLIX_PARAM_MARKING_NOT_SEND_TO_SERVER, true);
    var started = Date.now();
    if (Plix.beginMarkingCodeValidation() !== 0) {
        answer.driverError = utils.driverErrorObject();
        return abandon(answer, answers);
    }
    answer.driverError = utils.driverErrorObject();
    answer.offlineValidation = readOfflineValidation();
    if (!waitForAnswer(answer, started, DEFAULT_TIMEOUT)) return abandon(answer, answers);
    answer.driverError = utils.driverErrorObject(onlineErrorCode());
    finishCode(answer, answers, true);
}

function executeAddMarksToBuffer(task) {
    var answers = [];
    var list = codeList(task);
    for (var i = 0; i < list.length; ++i) bufferOneMark(list[i], answers);
    return answers;
}

// Доступность сервера маркировки. Срок проверяется до опроса: с нулевым
// сроком состояние не запрашивается вовсе.
function executePingIsm(task) {
    if (Plix.pingMarkingServer() !== 0) return Plix.ok({driverError: utils.driverErrorObject()});
    var timeout = typeof task.timeout === 'number' ? task.timeout : DEFAULT_TIMEOUT;
    var started = Date.now();
    var answer = {};
    for (;;) {
        if (Date.now() - started >= timeout) {
            answer.driverError = timeoutError();
            break;
        }
        if (Plix.getMarkingServerStatus() !== 0) {
            answer.driverError = utils.driverErrorObject();
            break;
        }
        answer.ready = Plix.getParamBool(Plix.LIBPLIX_PARAM_CHECK_MARKING_SERVER_READY);
        if (answer.ready) {
            answer.time = Plix.getParamInt(Plix.LIBPLIX_PARAM_MARKING_SERVER_RESPONSE_TIME);
            break;
        }
        sleep(POLL_INTERVAL);
    }
    return Plix.ok(answer);
}

exports.getOfflineValidation = getOfflineValidation;
exports.getOnlineValidation = getOnlineValidation;
exports.getMarkOperatorResponse = getMarkOperatorResponse;
exports.getItemInfoCheckResult = getItemInfoCheckResult;
exports.executeBeginMarkingCodeValidation = executeBeginMarkingCodeValidation;
exports.executeGetMarkingCodeValidationStatus = executeGetMarkingCodeValidationStatus;
exports.executeValidateMarks = executeValidateMarks;
exports.executeAddMarksToBuffer = executeAddMarksToBuffer;
exports.executePingIsm = executePingIsm;
exports.validateSingleCode = validateSingleCode;
exports.validateCodeList = validateCodeList;
exports.readItemInfoCheckResult = function () { return getItemInfoCheckResult(onlineResultWord()); };
