// Задание "getLastFiscalParams": фискальные параметры последнего документа;
// неудачные запросы лишь оставляют свои поля пустыми.
function execute(task) {
    return Plix.ok(require('plix10_utils').getFiscalParams(false));
}
