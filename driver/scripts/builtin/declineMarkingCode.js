// Задание "declineMarkingCode": отказаться от проверенного кода маркировки.
function execute(task) {
    if (Plix.declineMarkingCode() !== 0) return Plix.error();
    return Plix.ok();
}
