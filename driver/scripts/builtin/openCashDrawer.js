// Задание "openCashDrawer": открыть денежный ящик.
function execute(task) {
    if (Plix.openDrawer() !== 0) return Plix.error();
    return Plix.ok();
}
