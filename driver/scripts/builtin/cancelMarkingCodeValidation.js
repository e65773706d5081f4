// Задание "cancelMarkingCodeValidation": прервать проверку кода маркировки.
function execute(task) {
    if (Plix.cancelMarkingCodeValidation() !== 0) return Plix.error();
    return Plix.ok();
}
