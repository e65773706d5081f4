// Задание "clearMarkingCodeValidationResult": очистить результаты проверки кодов маркировки.
function execute(task) {
    if (Plix.clearMarkingCodeValidationResult() !== 0) return Plix.error();
    return Plix.ok();
}
