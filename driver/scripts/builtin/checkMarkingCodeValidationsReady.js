// Задание "checkMarkingCodeValidationsReady": завершены ли все проверки кодов.
function execute(task) {
    if (Plix.checkMarkingCodeValidationsReady() !== 0) return Plix.error();
    return Plix.ok({validationReady: Plix.getParamBool(Plix.LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY)});
}
