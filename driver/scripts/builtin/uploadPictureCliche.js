// Задание "uploadPictureCliche": картинка из файла на стороне драйвера в клише.
// Имя файла — полный путь, он открывается как задан.
var validators = require('plix10_validators');

function validateTask(task) {
    return validators.validateTask(function () {
        validators.mustString(task.fileName, 'fileName');
        validators.mustNumberOrMissing(task.scalePercent, 'scalePercent');
        validators.mustBooleanOrMissing(task.overwrite, 'overwrite');
        validators.mustNumberOrMissing(task.pictureOffset, 'pictureOffset');
    }, task);
}

function execute(task) {
    var stop = validateTask(task);
    if (stop.isError) return stop;
    Plix.setParam(Plix.LIBPLIX_PARAM_FILENAME, task.fileName);
    Plix.setParam(Plix.LIBPLIX_PARAM_SCALE_PERCENT, task.scalePercent, Plix.IGNORE_IF_EMPTY);
    Plix.setParam(Plix.LIBPLIX_PARAM_OVERWRITE, task.overwrite, Plix.IGNORE_IF_EMPTY);
    Plix.setParam(Plix.LIBPLIX_PARAM_LEFT_MARGIN, task.pictureOffset, Plix.IGNORE_IF_EMPTY);
    if (Plix.uploadPictureCliche() !== 0) return Plix.error();
    return Plix.ok({pictureNumber: Plix.getParamInt(Plix.LIBPLIX_PARAM_PICTURE_NUMBER)});
}
