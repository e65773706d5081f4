// Задание "setDeviceParameters": запись настроек ККТ по номерам и их
// применение. Ошибка записи одной настройки остаётся в её элементе ответа;
// ошибкой задания считается только неудачное применение.
var validators = require('plix10_validators');

function validate(task) {
    validators.mustArray(task.deviceParameters, 'deviceParameters');
    for (var i = 0; i < task.deviceParameters.length; ++i) {
        (function (element) {
            validators.withPrefix('deviceParameters[' + i + ']', function () {
                validators.mustObject(element, '');
                validators.mustNumber(element.key, 'key');
                validators.mustTypes(element.value, 'value', ['number', 'string', 'boolean']);
            });
        })(task.deviceParameters[i]);
    }
}

function validateTask(task) {
    return validators.validateTask(validate, task);
}

function execute(task) {
    var parameters = [];
    for (var i = 0; i < task.deviceParameters.length; ++i) {
        var element = task.deviceParameters[i];
        var answer = {key: element.key, value: element.value};
        Plix.setParam(Plix.LIBPLIX_PARAM_SETTING_ID, element.key);
        Plix.setParam(Plix.LIBPLIX_PARAM_SETTING_VALUE, element.value);
        if (Plix.writeDeviceSetting() !== 0) {
            answer.errorCode = Plix.errorCode();
            answer.errorDescription = Plix.errorDescription();
        }
        parameters.push(answer);
    }
    if (Plix.commitSettings() !== 0) return Plix.error();
    return Plix.ok({deviceParameters: parameters});
}
