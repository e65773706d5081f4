// Результат фискального документа, уже записанного в ФН: веб-сервер так
// восстанавливает запрос, документ которого мог быть сделан до обрыва связи.
// Параметры: {"fiscalDocumentNumber": число, "recovery": true|false}.
var validators = require('plix10_validators');
var params = __scriptParams !== null && typeof __scriptParams === 'object' ? __scriptParams : {};
var checked = validators.validateTask(function () {
    validators.mustNumber(params.fiscalDocumentNumber, 'fiscalDocumentNumber');
    validators.mustBoolean(params.recovery, 'recovery');
}, params);
if (checked.isError) return checked;
return require('plix10_utils').getFiscalDocumentResult(params.fiscalDocumentNumber, params.recovery);
