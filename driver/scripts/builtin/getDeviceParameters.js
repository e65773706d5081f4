// Задание "getDeviceParameters": настройки ККТ по номерам, каждая текстом.
// Ошибка чтения одной настройки остаётся в её элементе ответа, задание
// продолжается.
var validators = require('plix10_validators');

function validate(task) {
    validators.mustArray(task.keys, 'keys');
    for (var i = 0; i < task.keys.length; ++i) validators.mustNumber(task.keys[i], 'keys[' + i + ']');
}

function validateTask(task) {
    return validators.validateTask(validate, task);
}

function execute(task) {
    var parameters = [];
    for (var i = 0; i < task.keys.length; ++i) {
        var key = task.keys[i];
        Plix.setParam(Plix.LIBPLIX_PARAM_SETTING_ID, key);
        if (Plix.readDeviceSetting() === 0) {
            parameters.push({key: key, value: Plix.getParamString(Plix.LIBPLIX_PARAM_SETTING_VALUE)});
        } else {
            parameters.push({key: key, errorDescription: Plix.errorDescription(), errorCode: Plix.errorCode()});
        }
    }
    return Plix.ok({deviceParameters: parameters});
}
