// Задание "flashFirmware": прошивка ККТ из файла на стороне драйвера.
var validators = require('plix10_validators');

function validateTask(task) {
    return validators.validateTask(function () { validators.mustString(task.firmwareFile, 'firmwareFile'); }, task);
}

function execute(task) {
    Plix.setParam(Plix.LIBPLIX_PARAM_FILENAME, task.firmwareFile);
    if (Plix.flashFirmware() < 0) return Plix.error();
    return Plix.ok();
}
