// Задание "lineFeed": промотать ленту на строку.
function execute(task) {
    if (Plix.lineFeed() !== 0) return Plix.error();
    return Plix.ok();
}
