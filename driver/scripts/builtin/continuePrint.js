// Задание "continuePrint": допечатать документ, прерванный сбоем принтера.
function execute(task) {
    if (Plix.continuePrint() !== 0) return Plix.error();
    return Plix.ok();
}
