// Задание "nonFiscal": нефискальный документ из печатных элементов. Документ,
// который не удалось напечатать до конца, отменяется до ответа, даже когда
// элемент не напечатан из-за исключения.
var items = require('plix10_items');
var validators = require('plix10_validators');

function validate(task) {
    validators.validatePrePostItems(task.items, 'items');
    validators.mustBooleanOrMissing(task.printFooter, 'printFooter');
}

function validateTask(task) {
    return validators.validateTask(validate, task);
}

// Ошибка печати элемента — её результат, ошибка поля — 501; прочее летит
// дальше, отменив документ.
function printElements(elements) {
    try {
        for (var i = 0; i < elements.length; ++i) {
            var printed = items.executePrintable(elements[i]);
            if (printed !== undefined && printed.isError) return printed;
        }
        return undefined;
    } catch (e) {
        if (validators.isFieldError(e)) return new Result(Plix.LIBPLIX_ERROR_RECEIPT_PARSE_ERROR, validators.fieldErrorText(e));
        Plix.cancelReceipt();
        throw e;
    }
}

function execute(task) {
    var stop = validateTask(task);
    if (stop.isError) return stop;
    stop = items.cancelStep();
    if (stop) return stop;
    Plix.enableAutoCliche();
    if (Plix.beginNonfiscalDocument() !== 0) return Plix.error();

    var failure = printElements(task.items);
    if (failure === undefined) {
        Plix.setParam(Plix.LIBPLIX_PARAM_PRINT_FOOTER, task.printFooter, Plix.IGNORE_IF_EMPTY);
        if (Plix.endNonfiscalDocument() === 0) return Plix.ok();
        failure = Plix.error();
    }
    Plix.cancelReceipt();
    return failure;
}
