/* Public C interface of the plix10 cash-register driver.
 *
 * Every operation works on a handle made by libplix_create and returns 0 on
 * success or -1 on failure; the cause of a failure stays on the handle for
 * libplix_error_code / libplix_error_description. Texts are NUL-terminated
 * wide strings (wchar_t); a text result is copied into the caller's buffer
 * and the call returns the length it needs, terminator included. Operations
 * take their input from the parameters set on the handle before the call
 * (libplix_set_param_*) and leave their results as output parameters
 * (libplix_get_param_*).
 *
 * Each function below says what it does, which parameters it reads and
 * which it fills (parameter names there drop the LIBPLIX_PARAM_ prefix),
 * what it answers and whether it needs an open connection. Each parameter
 * id says its type (the setter and getter to use: bool, int, double, str,
 * datetime or bytearray), which operations read it as input and which fill
 * it as output; in parentheses after an operation, the kinds (LIBPLIX_DT_*,
 * LIBPLIX_FNDT_*) or record lists (LIBPLIX_RT_*) that fill or read it.
 */
/* The header is laid out by hand, one id a line with its use beside it: the
 * constants of the scripts and the header's tests read it line by line. */
/* clang-format off */
#ifndef LIBPLIX10_H
#define LIBPLIX10_H

#include <stddef.h>
#include <wchar.h>

/* The library is built with hidden visibility; only what is marked here is
 * exported. */
#if defined(_WIN32)
#  if defined(LIBPLIX_BUILDING)
#    define LIBPLIX_API __declspec(dllexport)
#  else
#    define LIBPLIX_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define LIBPLIX_API __attribute__((visibility("default")))
#else
#  define LIBPLIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque driver handle. */
typedef void *libplix_handle;

/* Driver error codes. LIBPLIX_OK is the code of "no error". */
typedef enum libplix_error {
  LIBPLIX_OK = 0,
  LIBPLIX_ERROR_CONNECTION_DISABLED = 1, /* Соединение не установлено */
  LIBPLIX_ERROR_NO_CONNECTION = 2, /* Нет связи */
  LIBPLIX_ERROR_PORT_BUSY = 3, /* Порт занят */
  LIBPLIX_ERROR_PORT_NOT_AVAILABLE = 4, /* Порт недоступен */
  LIBPLIX_ERROR_INCORRECT_DATA = 5, /* Некорректные данные от устройства */
  LIBPLIX_ERROR_INTERNAL = 6, /* Внутренняя ошибка библиотеки */
  LIBPLIX_ERROR_UNSUPPORTED_CAST = 7, /* Неподдерживаемое преобразование типа параметра */
  LIBPLIX_ERROR_NO_REQUIRED_PARAM = 8, /* Не найден обязательный параметр */
  LIBPLIX_ERROR_INVALID_SETTINGS = 9, /* Некорректные настройки */
  LIBPLIX_ERROR_NOT_CONFIGURED = 10, /* Драйвер не настроен */
  LIBPLIX_ERROR_NOT_SUPPORTED = 11, /* Не поддерживается в данной версии */
  LIBPLIX_ERROR_INVALID_MODE = 12, /* Не поддерживается в данном режиме */
  LIBPLIX_ERROR_NOT_LOADED = 14, /* Не удалось загрузить библиотеку */
  LIBPLIX_ERROR_UNKNOWN = 15, /* Неизвестная ошибка */
  LIBPLIX_ERROR_INVALID_SUM = 16, /* Неверная цена (сумма) */
  LIBPLIX_ERROR_INVALID_QUANTITY = 17, /* Неверное количество */
  LIBPLIX_ERROR_CASH_COUNTER_OVERFLOW = 18, /* Переполнение счетчика наличности */
  LIBPLIX_ERROR_CANNOT_CANCEL_LAST_OPERATION = 19, /* Невозможно сторно последней операции */
  LIBPLIX_ERROR_CANNOT_CANCEL_BY_CODE = 20, /* Сторно по коду невозможно */
  LIBPLIX_ERROR_CANNOT_REPEAT_LAST_OPERATION = 21, /* Невозможен повтор последней операции */
  LIBPLIX_ERROR_CANNOT_REPEAT_DISCOUNT = 22, /* Повторная скидка на операцию невозможна */
  LIBPLIX_ERROR_CANNOT_DISCOUNT_SURCHARGE = 23, /* Невозможно начислить скидку/надбавку */
  LIBPLIX_ERROR_INVALID_COMMODITY_CODE = 24, /* Неверный код товара */
  LIBPLIX_ERROR_INVALID_COMMODITY_BARCODE = 25, /* Неверный штрихкод товара */
  LIBPLIX_ERROR_INVALID_COMMAND_FORMAT = 26, /* Неверный формат команды */
  LIBPLIX_ERROR_INVALID_COMMAND_LENGTH = 27, /* Неверная длина */
  LIBPLIX_ERROR_BLOCKED_IN_DATE_INPUT = 28, /* ККТ заблокирована в режиме ввода даты */
  LIBPLIX_ERROR_DATE_CONFIRMATION_REQUIRED = 29, /* Требуется подтверждение ввода даты */
  LIBPLIX_ERROR_NO_MORE_DATA = 30, /* Нет больше данных */
  LIBPLIX_ERROR_NO_SALE_CONFIRMATION = 31, /* Нет подтверждения или отмены продажи */
  LIBPLIX_ERROR_BLOCKED_BY_REPORT_INTERRUPTION = 32, /* Отчет о закрытии смены прерван */
  LIBPLIX_ERROR_CANNOT_DISABLE_CASH_CONTROL = 33, /* Отключение контроля наличности невозможно (не настроены необходимые типы оплаты) */
  LIBPLIX_ERROR_MODE_BLOCKED = 34, /* Вход в режим заблокирован */
  LIBPLIX_ERROR_CHECK_DATE_TIME = 35, /* Проверьте дату и время */
  LIBPLIX_ERROR_DATE_TIME_LESS_THAN_FS = 36, /* Переданные дата/время меньше даты/времени последнего фискального документа */
  LIBPLIX_ERROR_CANNOT_CLOSE_ARCHIVE = 37, /* Невозможно закрыть архив */
  LIBPLIX_ERROR_COMMODITY_NOT_FOUND = 38, /* Товар не найден */
  LIBPLIX_ERROR_WEIGHT_BARCODE_QUANTITY = 39, /* Весовой штрихкод с количеством <> 1.000 */
  LIBPLIX_ERROR_RECEIPT_BUFFER_OVERFLOW = 40, /* Переполнение буфера чека */
  LIBPLIX_ERROR_NOT_ENOUGH_COMMODITY = 41, /* Недостаточное количество товара */
  LIBPLIX_ERROR_CANCEL_QUANTITY_TOO_MUCH = 42, /* Сторнируемое количество больше проданного */
  LIBPLIX_ERROR_COMMODITY_NOT_FOUND_IN_TABLE = 43, /* Товар не найден */
  LIBPLIX_ERROR_NO_PAPER = 44, /* Нет бумаги */
  LIBPLIX_ERROR_COVER_OPENED = 45, /* Открыта крышка */
  LIBPLIX_ERROR_NO_CONNECTION_WITH_PRINTER = 46, /* Нет связи с принтером чеков */
  LIBPLIX_ERROR_MECHANICAL_FAULT = 47, /* Механическая ошибка печатающего устройства */
  LIBPLIX_ERROR_INVALID_RECEIPT_TYPE = 48, /* Неверный тип чека */
  LIBPLIX_ERROR_INVALID_TARGET_DEVICE = 49, /* Недопустимое целевое устройство */
  LIBPLIX_ERROR_NO_MEMORY = 50, /* Нет места в массиве картинок/штрихкодов */
  LIBPLIX_ERROR_PICTURE_NOT_FOUND = 51, /* Неверный номер картинки/штрихкода (картинка/штрихкод отсутствует) */
  LIBPLIX_ERROR_NONCACH_PAYMENTS_TOO_MUCH = 52, /* Сумма не наличных платежей превышает сумму чека */
  LIBPLIX_ERROR_ACCUMULATION_LESS_THAN_RETURN = 53, /* Накопление меньше суммы возврата или аннулирования */
  LIBPLIX_ERROR_PAYMENTS_OVERFLOW = 54, /* Переполнение суммы платежей */
  LIBPLIX_ERROR_BUSY = 55, /* Предыдущая операция не завершена */
  LIBPLIX_ERROR_GSM_MODULE = 56, /* Ошибка GSM-модуля */
  LIBPLIX_ERROR_INVALID_DISCOUNT_VALUE = 57, /* Неверная величина скидки / надбавки */
  LIBPLIX_ERROR_DENIED_AFTER_DISCOUNT = 58, /* Операция после скидки / надбавки невозможна */
  LIBPLIX_ERROR_INVALID_DEPARTMENT = 59, /* Неверная секция */
  LIBPLIX_ERROR_INVALID_PAYMENT_TYPE = 60, /* Неверный вид оплаты */
  LIBPLIX_ERROR_MULTIPLICATION_OVERFLOW = 61, /* Переполнение при умножении */
  LIBPLIX_ERROR_DENIED_BY_SETTINGS = 62, /* Операция запрещена в таблице настроек */
  LIBPLIX_ERROR_RECEIPT_TOTAL_OVERFLOW = 63, /* Переполнение итога чека */
  LIBPLIX_ERROR_DENIED_IN_ANNULATE_RECEIPT = 64, /* Открыт чек аннулирования - операция невозможна */
  LIBPLIX_ERROR_JOURNAL_OVERFLOW = 65, /* Переполнение буфера ЭЖ */
  LIBPLIX_ERROR_NOT_FULLY_PAID = 66, /* Чек оплачен не полностью */
  LIBPLIX_ERROR_DENIED_IN_RETURN_RECEIPT = 67, /* Открыт чек возврата - операция невозможна */
  LIBPLIX_ERROR_SHIFT_EXPIRED = 68, /* Смена превысила 24 часа */
  LIBPLIX_ERROR_DENIED_IN_SELL_RECEIPT = 69, /* Открыт чек продажи - операция невозможна */
  LIBPLIX_ERROR_FISCAL_MEMORY_OVERFLOW = 70, /* Переполнение ФП */
  LIBPLIX_ERROR_INVALID_PASSWORD = 71, /* Неверный пароль */
  LIBPLIX_ERROR_JOURNAL_BUSY = 72, /* Идет обработка ЭЖ */
  LIBPLIX_ERROR_DENIED_IN_CLOSED_SHIFT = 73, /* Смена закрыта - операция невозможна */
  LIBPLIX_ERROR_INVALID_TABLE_NUMBER = 74, /* Неверный номер таблицы */
  LIBPLIX_ERROR_INVALID_ROW_NUMBER = 75, /* Неверный номер ряда */
  LIBPLIX_ERROR_INVALID_FIELD_NUMBER = 76, /* Неверный номер поля */
  LIBPLIX_ERROR_INVALID_DATE_TIME = 77, /* Неверная дата и/или время */
  LIBPLIX_ERROR_INVALID_CANCEL_SUM = 78, /* Неверная сумма сторно */
  LIBPLIX_ERROR_CANNOT_CALCULATE_CHANGE = 79, /* Подсчет суммы сдачи невозможен */
  LIBPLIX_ERROR_NO_CASH = 80, /* В ККТ нет денег для выплаты */
  LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT = 81, /* Документ закрыт - операция невозможна */
  LIBPLIX_ERROR_DENIED_IN_OPENED_RECEIPT = 82, /* Документ открыт - операция невозможна */
  LIBPLIX_ERROR_DENIED_IN_OPENED_SHIFT = 83, /* Смена открыта, операция невозможна */
  LIBPLIX_ERROR_SERIAL_NUMBER_ALREADY_ENTERED = 84, /* Серийный номер / MAC-адрес уже задан */
  LIBPLIX_ERROR_TOO_MUCH_REREGISTRATIONS = 85, /* Исчерпан лимит перерегистраций */
  LIBPLIX_ERROR_INVALID_SHIFT_NUMBER = 86, /* Неверный номер смены */
  LIBPLIX_ERROR_INVALID_SERIAL_NUMBER = 87, /* Недопустимый серийный номер ККТ */
  LIBPLIX_ERROR_INVALID_RNM_VATIN = 88, /* Недопустимый РНМ и/или ИНН */
  LIBPLIX_ERROR_FISCAL_PRINTER_NOT_ACTIVATED = 89, /* ККТ не зарегистрирована */
  LIBPLIX_ERROR_SERIAL_NUMBER_NOT_ENTERED = 90, /* Не задан серийный номер */
  LIBPLIX_ERROR_NO_REPORTS = 91, /* Нет отчетов */
  LIBPLIX_ERROR_MODE_NOT_ACTIVATED = 92, /* Режим не активизирован */
  LIBPLIX_ERROR_RECORD_NOT_FOUND_IN_JOURNAL = 93, /* Данные документа отсутствуют */
  LIBPLIX_ERROR_GENERAL_CLEARING_REQUIRED = 95, /* Требуется выполнение общего гашения */
  LIBPLIX_ERROR_CANNOT_CANCEL_DISCOUNT = 97, /* Невозможна отмена скидки/надбавки */
  LIBPLIX_ERROR_CANNOT_CLOSE_RECEIPT_WITH_PAYMENT_TYPE = 98, /* Невозможно закрыть чек данным типом оплаты */
  LIBPLIX_ERROR_INVALID_ROUTE_NUMBER = 99, /* Неверный номер маршрута */
  LIBPLIX_ERROR_INVALID_START_ZONE = 100, /* Неверный номер начальной зоны */
  LIBPLIX_ERROR_INVALID_END_ZONE = 101, /* Неверный номер конечной зоны */
  LIBPLIX_ERROR_INVALID_RATE_TYPE = 102, /* Неверный тип тарифа */
  LIBPLIX_ERROR_INVALID_RATE = 103, /* Неверный тариф */
  LIBPLIX_ERROR_FISCAL_MODULE_EXCHANGE = 104, /* Ошибка обмена с фискальным модулем */
  LIBPLIX_ERROR_MAINTENANCE_REQUIRED = 105, /* Необходимо провести профилактические работы */
  LIBPLIX_ERROR_SHIFT_NUMBERS_MISMATCH = 106, /* Неверные номера смен в ККТ и ФН */
  LIBPLIX_ERROR_NO_DEVICE_FOR_COMMAND = 107, /* Нет устройства, обрабатывающего данную команду */
  LIBPLIX_ERROR_EXTERNAL_DEVICE_CONNECTION = 108, /* Нет связи с внешним устройством */
  LIBPLIX_ERROR_FUEL_DISPENSER_STATE = 109, /* Ошибочное состояние ТРК */
  LIBPLIX_ERROR_INVALID_POSITIONS_COUNT = 110, /* Недопустимое кол-во позиций в чеке */
  LIBPLIX_ERROR_INVALID_FUEL_DISPENSER_NUMBER = 111, /* Ошибочный номер ТРК */
  LIBPLIX_ERROR_INVALID_DIVIDER = 112, /* Неверный делитель */
  LIBPLIX_ERROR_FN_ACTIVATION_DENIED = 113, /* Активация данного ФН в составе данной ККТ невозможна */
  LIBPLIX_ERROR_PRINTER_OVERHEAT = 114, /* Перегрев головки принтера */
  LIBPLIX_ERROR_FN_EXCHANGE = 115, /* Ошибка обмена с ФН на уровне интерфейса I2C */
  LIBPLIX_ERROR_FN_INVALID_FORMAT = 116, /* Ошибка формата передачи ФН */
  LIBPLIX_ERROR_FN_INVALID_STATE = 117, /* Неверное состояние ФН */
  LIBPLIX_ERROR_FN_FAULT = 118, /* Неисправимая ошибка ФН */
  LIBPLIX_ERROR_FN_CRYPTO_FAULT = 119, /* Ошибка КС ФН */
  LIBPLIX_ERROR_FN_EXPIRED = 120, /* Закончен срок эксплуатации ФН */
  LIBPLIX_ERROR_FN_OVERFLOW = 121, /* Архив ФН переполнен */
  LIBPLIX_ERROR_FN_INVALID_DATE_TIME = 122, /* В ФН переданы неверная дата или время */
  LIBPLIX_ERROR_FN_NO_MORE_DATA = 123, /* В ФН нет запрошенных данных */
  LIBPLIX_ERROR_FN_TOTAL_OVERFLOW = 124, /* Переполнение ФН (итог чека) */
  LIBPLIX_ERROR_BUFFER_OVERFLOW = 125, /* Буфер переполнен */
  LIBPLIX_ERROR_CANNOT_PRINT_SECOND_FISCAL_COPY = 126, /* Невозможно напечатать вторую фискальную копию */
  LIBPLIX_ERROR_JOURNAL_CLEARING_REQUIRED = 127, /* Требуется гашение ЭЖ */
  LIBPLIX_ERROR_TAX_SUM_TOO_MUCH = 128, /* Некорректная сумма налога */
  LIBPLIX_ERROR_CANNOT_TAX_LAST_OPERATION = 129, /* Начисление налога на последнюю операцию невозможно */
  LIBPLIX_ERROR_INVALID_FN_NUMBER = 130, /* Неверный номер ФН */
  LIBPLIX_ERROR_TAX_CANCEL_SUM_TOO_MUCH = 131, /* Сумма сторно налога больше суммы зарегистрированного налога данного типа */
  LIBPLIX_ERROR_LOW_BATTERY = 132, /* Операция невозможна, недостаточно питания */
  LIBPLIX_ERROR_FN_INVALID_COMMAND = 133, /* Некорректное значение параметров команды ФН */
  LIBPLIX_ERROR_FN_COMMAND_OVERFLOW = 134, /* Превышение размеров TLV данных ФН */
  LIBPLIX_ERROR_FN_NO_TRANSPORT_CONNECTION = 135, /* Нет транспортного соединения ФН */
  LIBPLIX_ERROR_FN_CRYPTO_HAS_EXPIRED = 136, /* Исчерпан ресурс КС ФН */
  LIBPLIX_ERROR_FN_RESOURCE_HAS_EXPIRED = 137, /* Ресурс хранения ФД исчерпан */
  LIBPLIX_ERROR_INVALID_MESSAGE_FROM_OFD = 138, /* Сообщение от ОФД не может быть принято ФН */
  LIBPLIX_ERROR_FN_HAS_NOT_SEND_DOCUMENTS = 139, /* В ФН есть неотправленные ФД */
  LIBPLIX_ERROR_FN_TIMEOUT = 140, /* Исчерпан ресурс ожидания передачи сообщения в ФН */
  LIBPLIX_ERROR_FN_SHIFT_EXPIRED = 141, /* Продолжительность смены ФН более 24 часов */
  LIBPLIX_ERROR_FN_INVALID_TIME_DIFFERENCE = 142, /* Неверная разница во времени между двумя операциями ФН */
  LIBPLIX_ERROR_INVALID_TAXATION_TYPE = 143, /* Некорректная СНО */
  LIBPLIX_ERROR_INVALID_TAX_TYPE = 144, /* Недопустимый номер ставки налога */
  LIBPLIX_ERROR_INVALID_COMMODITY_PAYMENT_TYPE = 145, /* Недопустимый тип оплаты товара */
  LIBPLIX_ERROR_INVALID_COMMODITY_CODE_TYPE = 146, /* Недопустимый тип кода товара */
  LIBPLIX_ERROR_EXCISABLE_COMMODITY_DENIED = 147, /* Недопустима регистрация подакцизного товара */
  LIBPLIX_ERROR_FISCAL_PROPERTY_WRITE = 148, /* Ошибка программирования реквизита */
  LIBPLIX_ERROR_INVALID_COUNTER_TYPE = 149, /* Неверный тип счетчика */
  LIBPLIX_ERROR_CUTTER_FAULT = 150, /* Ошибка отрезчика */
  LIBPLIX_ERROR_REPORT_INTERRUPTED = 151, /* Снятие отчета прервалось */
  LIBPLIX_ERROR_INVALID_LEFT_MARGIN = 152, /* Недопустимое значение отступа слева */
  LIBPLIX_ERROR_INVALID_ALIGNMENT = 153, /* Недопустимое значение выравнивания */
  LIBPLIX_ERROR_INVALID_TAX_MODE = 154, /* Недопустимое значение режима работы с налогом */
  LIBPLIX_ERROR_FILE_NOT_FOUND = 155, /* Файл не найден или неверный формат */
  LIBPLIX_ERROR_PICTURE_TOO_BIG = 156, /* Размер картинки слишком большой */
  LIBPLIX_ERROR_INVALID_BARCODE_PARAMS = 157, /* Не удалось сформировать штрихкод */
  LIBPLIX_ERROR_FISCAL_PROPERTY_DENIED = 158, /* Неразрешенные реквизиты */
  LIBPLIX_ERROR_FN_INTERFACE = 159, /* Ошибка интерфейса ФН */
  LIBPLIX_ERROR_DATA_DUPLICATE = 160, /* Дублирование данных */
  LIBPLIX_ERROR_NO_REQUIRED_FISCAL_PROPERTY = 161, /* Не указаны обязательные реквизиты */
  LIBPLIX_ERROR_FN_READ_DOCUMENT = 162, /* Ошибка чтения документа из ФН */
  LIBPLIX_ERROR_FLOAT_OVERFLOW = 163, /* Переполнение чисел с плавающей точкой */
  LIBPLIX_ERROR_INVALID_SETTING_VALUE = 164, /* Неверное значение параметра ККТ */
  LIBPLIX_ERROR_HARD_FAULT = 165, /* Внутренняя ошибка ККТ */
  LIBPLIX_ERROR_FN_NOT_FOUND = 166, /* ФН не найден */
  LIBPLIX_ERROR_INVALID_AGENT_FISCAL_PROPERTY = 167, /* Невозможно записать реквизит агента */
  LIBPLIX_ERROR_INVALID_FISCAL_PROPERTY_VALUE_1002_1056 = 168, /* Недопустимое сочетание реквизитов 1002 и 1056 */
  LIBPLIX_ERROR_INVALID_FISCAL_PROPERTY_VALUE_1002_1017 = 169, /* Недопустимое сочетание реквизитов 1002 и 1017 */
  LIBPLIX_ERROR_SCRIPT = 170, /* Ошибка скриптового движка ККТ */
  LIBPLIX_ERROR_INVALID_USER_MEMORY_INDEX = 171, /* Неверный номер пользовательской ячейки памяти */
  LIBPLIX_ERROR_NO_ACTIVE_OPERATOR = 172, /* Кассир не зарегистрирован */
  LIBPLIX_ERROR_REGISTRATION_REPORT_INTERRUPTED = 173, /* Отчет о регистрации ККТ прерван */
  LIBPLIX_ERROR_CLOSE_FN_REPORT_INTERRUPTED = 174, /* Отчет о закрытии ФН прерван */
  LIBPLIX_ERROR_OPEN_SHIFT_REPORT_INTERRUPTED = 175, /* Отчет об открытии смены прерван */
  LIBPLIX_ERROR_OFD_EXCHANGE_REPORT_INTERRUPTED = 176, /* Отчет о состоянии расчетов прерван */
  LIBPLIX_ERROR_CLOSE_RECEIPT_INTERRUPTED = 177, /* Закрытие чека прервано */
  LIBPLIX_ERROR_FN_QUERY_INTERRUPTED = 178, /* Получение документа из ФН прервано */
  LIBPLIX_ERROR_RTC_FAULT = 179, /* Сбой часов */
  LIBPLIX_ERROR_MEMORY_FAULT = 180, /* Сбой памяти */
  LIBPLIX_ERROR_CHIP_FAULT = 181, /* Сбой микросхемы */
  LIBPLIX_ERROR_TEMPLATES_CORRUPTED = 182, /* Ошибка шаблонов документов */
  LIBPLIX_ERROR_INVALID_MAC_ADDRESS = 183, /* Недопустимое значение MAC-адреса */
  LIBPLIX_ERROR_INVALID_SCRIPT_NUMBER = 184, /* Неверный тип (номер) шаблона */
  LIBPLIX_ERROR_SCRIPTS_FAULT = 185, /* Загруженные шаблоны повреждены или отсутствуют */
  LIBPLIX_ERROR_INVALID_SCRIPTS_VERSION = 186, /* Несовместимая версия загруженных шаблонов */
  LIBPLIX_ERROR_INVALID_CLICHE_FORMAT = 187, /* Ошибка в формате клише */
  LIBPLIX_ERROR_WAIT_FOR_REBOOT = 188, /* Требуется перезагрузка ККТ */
  LIBPLIX_ERROR_INVALID_FFD_VERSION = 190, /* Неверная версия ФФД */
  LIBPLIX_ERROR_READ_ONLY_PARAMETER = 191, /* Параметр доступен только для чтения */
  LIBPLIX_ERROR_INVALID_NOMENCLATURE_TYPE = 192, /* Неверный тип кода товара */
  LIBPLIX_ERROR_INVALID_GTIN = 193, /* Неверное значение GTIN */
  LIBPLIX_ERROR_NEGATIVE_MATH_RESULT = 194, /* Отрицательный результат математической операции */
  LIBPLIX_ERROR_INVALID_FISCAL_PROPERTY_COMBINATION = 195, /* Недопустимое сочетание реквизитов */
  LIBPLIX_ERROR_OPERATOR_LOGIN = 196, /* Не удалось зарегистрировать кассира */
  LIBPLIX_ERROR_INVALID_INTERNET_CHANNEL = 197, /* Данный канал Интернет отсутствует в ККТ */
  LIBPLIX_ERROR_DATE_TIME_NOT_SYNCHRONIZED = 198, /* Дата и время не синхронизированы */
  LIBPLIX_ERROR_JOURNAL = 199, /* Ошибка электронного журнала */
  LIBPLIX_ERROR_DENIED_IN_OPENED_DOCUMENT_UNUSED = 200, /* Документ открыт - операция невозможна (не используется) */
  LIBPLIX_ERROR_DENIED_IN_CLOSED_DOCUMENT_UNUSED = 201, /* Документ закрыт - операция невозможна (не используется) */
  LIBPLIX_ERROR_NEED_CANCEL_DOCUMENT = 203, /* Произошла критическая ошибка, документ необходимо отменить */
  LIBPLIX_ERROR_REGISTERS_NOT_INITIALIZED = 204, /* Регистры ККТ еще не инициализированы */
  LIBPLIX_ERROR_TOTAL_REQUIRED = 205, /* Требуется регистрация итога */
  LIBPLIX_ERROR_SETTINGS_FAULT = 206, /* Сбой таблицы настроек */
  LIBPLIX_ERROR_COUNTERS_FAULT = 207, /* Сбой счетчиков и регистров ККТ */
  LIBPLIX_ERROR_USER_MEMORY_FAULT = 208, /* Сбой пользовательской памяти */
  LIBPLIX_ERROR_SERVICE_COUNTERS_FAULT = 209, /* Сбой сервисных регистров */
  LIBPLIX_ERROR_ATTRIBUTES_FAULT = 210, /* Сбой реквизитов ККТ */
  LIBPLIX_ERROR_ALREADY_IN_CONFIGURATION_UPDATE = 211, /* ККТ уже в режиме обновления конфигурации */
  LIBPLIX_ERROR_CONFIGURATION_CHECK_FAILED = 212, /* Конфигурация не прошла проверку */
  LIBPLIX_ERROR_INVALID_CHANNEL = 213, /* Аппаратный канал отсутствует, выключен или ещё не проинициализирован */
  LIBPLIX_ERROR_INTERFACE_DOWN = 214, /* Сетевой интерфейс не подключен, или на нём не получен IP-адрес */
  LIBPLIX_ERROR_INVALID_FISCAL_PROPERTY_VALUE_1212_1030 = 215, /* Недопустимое сочетание реквизитов 1212 и 1030 */
  LIBPLIX_ERROR_INVALID_PAYMENT_METHOD_TYPE = 216, /* Некорректный признак способа расчета */
  LIBPLIX_ERROR_INVALID_PAYMENT_OBJECT_TYPE = 217, /* Некорректный признак предмета расчета */
  LIBPLIX_ERROR_SYNC_TIME = 218, /* Ошибка синхронизации времени */
  LIBPLIX_ERROR_VAT18_VAT20_IN_ONE_RECEIPT = 219, /* В одном чеке одновременно не может быть позиций с НДС 18% (18/118) и НДС 20% (20/120) */
  LIBPLIX_ERROR_PICTURE_NOT_CLOSED = 220, /* Картинка не закрыта */
  LIBPLIX_ERROR_INTERFACE_BUSY = 221, /* Сетевой интерфейс занят */
  LIBPLIX_ERROR_INVALID_PICTURE_NUMBER = 222, /* Неверный номер картинки */
  LIBPLIX_ERROR_INVALID_CONTAINER = 223, /* Ошибка проверки контейнера */
  LIBPLIX_ERROR_ARCHIVE_CLOSED = 224, /* Архив ФН закрыт */
  LIBPLIX_ERROR_NEED_REGISTRATION = 225, /* Нужно выполнить регистрацию / перерегистрацию */
  LIBPLIX_ERROR_DENIED_DURING_UPDATE = 226, /* Операция невозможна, идет обновление ПО ККТ */
  LIBPLIX_ERROR_INVALID_TOTAL = 227, /* Неверный итог чека */
  LIBPLIX_ERROR_MARKING_CODE_CONFLICT = 228, /* Запрещена одновременная передача КМ и реквизита 1162 */
  LIBPLIX_ERROR_INVALID_RECORDS_ID = 229, /* Набор записей по заданному идентификатору не найден */
  LIBPLIX_ERROR_INVALID_SIGNATURE = 230, /* Ошибка цифровой подписи */
  LIBPLIX_ERROR_INVALID_EXCISE_SUM = 231, /* Некорректная сумма акциза */
  LIBPLIX_ERROR_NO_DOCUMENTS_FOUND_IN_JOURNAL = 232, /* Заданный диапазон документов не найден в БД документов */
  LIBPLIX_ERROR_INVALID_SCRIPT_TYPE = 233, /* Неподдерживаемый тип скрипта */
  LIBPLIX_ERROR_INVALID_SCRIPT_NAME = 234, /* Некорректный идентификатор скрипта */
  LIBPLIX_ERROR_INVALID_POSITIONS_COUNT_WITH_1162 = 235, /* Кол-во позиций с реквизитом 1162/1163 в автономном режиме превысило разрешенный лимит */
  LIBPLIX_ERROR_INVALID_UC_COUNTER = 236, /* Универсальный счетчик с заданными параметрами недоступен */
  LIBPLIX_ERROR_INVALID_UC_TAG = 237, /* Неподдерживаемый тег для универсальных счетчиков */
  LIBPLIX_ERROR_INVALID_UC_IDX = 238, /* Некорректный индекс для универсальных счетчиков */
  LIBPLIX_ERROR_INVALID_UC_SIZE = 239, /* Неверный размер универсального счетчика */
  LIBPLIX_ERROR_INVALID_UC_CONFIG = 240, /* Неверная конфигурация универсальных счетчиков */
  LIBPLIX_ERROR_CONNECTION_LOST = 241, /* Соединение с ККТ потеряно */
  LIBPLIX_ERROR_UNIVERSAL_COUNTERS_FAULT = 242, /* Ошибка универсальных счетчиков */
  LIBPLIX_ERROR_INVALID_TAX_SUM = 243, /* Некорректная сумма налога */
  LIBPLIX_ERROR_INVALID_MARKING_CODE_TYPE = 244, /* Некорректное значение типа кода маркировки */
  LIBPLIX_ERROR_DOCUMENT_CANCELED = 249, /* Документ был отменен */
  LIBPLIX_ERROR_INVALID_SCRIPT_PARAMS = 250, /* Некорректные параметры скрипта */
  LIBPLIX_ERROR_CLICHE_TOO_LONG = 251, /* Длина клише превышает максимальное значение */
  LIBPLIX_ERROR_COMMODITIES_TABLE_FAULT = 252, /* Ошибка таблицы товаров */
  LIBPLIX_ERROR_COMMODITIES_TABLE = 253, /* Общая ошибка таблицы товаров */
  LIBPLIX_ERROR_COMMODITIES_TABLE_INVALID_TAG = 254, /* Некорректный тег для таблицы товаров */
  LIBPLIX_ERROR_COMMODITIES_TABLE_INVALID_TAG_SIZE = 255, /* Некорректный размер тега для таблицы товаров */
  LIBPLIX_ERROR_COMMODITIES_TABLE_NO_TAG_DATA = 256, /* Нет данных по тегу в таблице товаров */
  LIBPLIX_ERROR_COMMODITIES_TABLE_NO_FREE_MEMORY = 257, /* Нет места в динамической области памяти таблицы товаров */
  LIBPLIX_ERROR_CACHE_READ_WRITE = 258, /* Ошибка чтения/записи данных кеша */
  LIBPLIX_ERROR_SCHEDULER_NOT_READY = 259, /* Функции планировщика заданий не доступны */
  LIBPLIX_ERROR_SCHEDULER_INVALID_TASK = 260, /* Неизвестный тип задания планировщика */
  LIBPLIX_ERROR_MINIPOS_NO_POSITION_PAYMENT = 261, /* Отсутствует позиция оплаты */
  LIBPLIX_ERROR_MINIPOS_COMMAND_TIME_OUT = 262, /* Таймаут выполнения команды истек */
  LIBPLIX_ERROR_MINIPOS_MODE_FR_DISABLED = 263, /* Режим ФР выключен */
  LIBPLIX_ERROR_ENTRY_NOT_FOUND_IN_OTP = 264, /* Не найдена запись в OTP */
  LIBPLIX_ERROR_EXCISABLE_COMMODITY_WITHOUT_EXCISE = 265, /* Подакцизный товар без акциза зарегистрирован в чеке */
  LIBPLIX_ERROR_BARCODE_TYPE_NOT_SUPPORTED = 266, /* Данный тип штрихкода не поддерживается */
  LIBPLIX_ERROR_OVERLAY_DATA_OVERFLOW = 267, /* Размер данных штрихкода и текста превышает допустимый */
  LIBPLIX_ERROR_INVALID_MODULE_ADDRESS = 268, /* Ошибка чтения адреса модуля и сегмента */
  LIBPLIX_ERROR_ECR_MODEL_NOT_SUPPORTED = 269, /* Данная модель ККТ не поддерживается */
  LIBPLIX_ERROR_PAID_NOT_REQUIRED = 270, /* Оплата по данному чеку не требуется */
  LIBPLIX_ERROR_NON_PRINTABLE_CHAR = 271, /* Непечатаемые символы в реквизите */
  LIBPLIX_ERROR_UNKNOWN_USER_TAG = 272, /* Неизвестный пользовательский тег */
  LIBPLIX_ERROR_COMMODITIES_TABLE_ITERATION_STOPPED = 273, /* Перебор окончен без найденных данных */
  LIBPLIX_ERROR_COMMODITIES_TABLE_INVALID_CSV_FORMAT = 274, /* Некорректный формат CSV */
  LIBPLIX_ERROR_MINIPOS_NO_FILE_ON_USB_STORE = 275, /* Нет файла на USB-носителе */
  LIBPLIX_ERROR_MINIPOS_NO_AGENT_FISCAL_PROPERTY = 276, /* Не задан признак агента по предмету расчета */
  LIBPLIX_ERROR_NO_CONNECTION_WITH_PRINT_SERVICE = 277, /* Отсутствует подключение к сервису печати */
  LIBPLIX_ERROR_UNIVERSAL_COUNTERS_ARE_DISABLED = 278, /* Универсальные счетчики отключены в настройках ядра */
  LIBPLIX_ERROR_DOCUMENT_STATE_UNKNOWN = 279, /* Неизвестное состояние документа */
  LIBPLIX_ERROR_MARKING_CODE_VALIDATION_IN_PROGRESS = 401, /* Процедура проверки КМ уже запущена */
  LIBPLIX_ERROR_NO_CONNECTION_WITH_SERVER = 402, /* Ошибка соединения с сервером */
  LIBPLIX_ERROR_MARKING_CODE_VALIDATION_CANCELED = 403, /* Процедура проверки КМ прервана */
  LIBPLIX_ERROR_INVALID_MARKING_CODE_STATUS = 404, /* Некорректное значение статуса КМ */
  LIBPLIX_ERROR_INVALID_GS1 = 405, /* Неверный код GS1 */
  LIBPLIX_ERROR_MARKING_WORK_DENIED = 406, /* Запрещена работа с маркированным товарами */
  LIBPLIX_ERROR_MARKING_WORK_TEMPORARY_BLOCKED = 407, /* Работа с маркированными товарами временно заблокирована */
  LIBPLIX_ERROR_MARKS_OVERFLOW = 408, /* Переполнена таблица хранения КМ */
  LIBPLIX_ERROR_INVALID_MARKING_CODE = 409, /* Некорректный код маркировки */
  LIBPLIX_ERROR_INVALID_STATE = 410, /* Неверное состояние */
  LIBPLIX_ERROR_OFD_EXCHANGE = 411, /* Ошибка обмена с сервером ОФД или ИСМ */
  LIBPLIX_ERROR_INVALID_MEASUREMENT_UNIT = 412, /* Некорректное значение единиц измерения */
  LIBPLIX_ERROR_OPERATION_DENIED_IN_CURRENT_FFD = 413, /* Операция не разрешена в данной версии ФФД */
  LIBPLIX_ERROR_MARKING_OPERATION_DENIED = 414, /* Операция не разрешена, при регистрации не был установлен признак ТМТ */
  LIBPLIX_ERROR_NO_DATA_TO_SEND = 415, /* Нет данных для отправки */
  LIBPLIX_ERROR_NO_MARKED_POSITION = 416, /* Нет маркированных позиций в чеке */
  LIBPLIX_ERROR_HAS_NOT_SEND_NOTICES = 417, /* Имеются неотправленные уведомления */
  LIBPLIX_ERROR_UPDATE_KEYS_REQUIRED = 418, /* Требуется повторное проведение процедуры обновления ключей */
  LIBPLIX_ERROR_UPDATE_KEYS_SERVICE = 419, /* Ошибка сервиса обновления ключей проверки КМ */
  LIBPLIX_ERROR_MARK_NOT_CHECKED = 420, /* КМ не проверен в ФН */
  LIBPLIX_ERROR_MARK_CHECK_TIMEOUT_EXPIRED = 421, /* Истёк таймаут проверки КМ */
  LIBPLIX_ERROR_NO_MARKING_CODE_IN_TABLE = 422, /* Данный КМ отсутствует в таблице */
  LIBPLIX_ERROR_CHEKING_MARK_IN_PROGRESS = 423, /* Выполняется проверка КМ */
  LIBPLIX_ERROR_INVALID_SERVER_ADDRESS = 424, /* Настройки адреса сервера не заданы */
  LIBPLIX_ERROR_UPDATE_KEYS_TIMEOUT = 425, /* Истёк таймаут обновления ключей проверки */
  LIBPLIX_ERROR_PROPERTY_FOR_MARKING_POSITION_ONLY = 426, /* Данный реквизит разрешён только для маркированной позиции */
  LIBPLIX_ERROR_RECEIPT_PARSE_ERROR = 501, /* Ошибка парсинга запроса */
  LIBPLIX_ERROR_INTERRUPTED_BY_PREVIOUS_ERRORS = 502, /* Выполнение прервано из-за предыдущих ошибок */
  LIBPLIX_ERROR_DRIVER_SCRIPT_ERROR = 503, /* Ошибка скрипта драйвера */
  LIBPLIX_ERROR_VALIDATE_FUNC_NOT_FOUND = 504, /* Функция проверки задания не найдена */
  LIBPLIX_ERROR_RCP_SERVER_BUSY = 601, /* Устройство на сервере удалённого подключения занято другим клиентом */
  LIBPLIX_ERROR_RCP_SERVER_VERSION = 602, /* Некорректная версия протокола обмена с сервером удалённого подключения */
  LIBPLIX_ERROR_RCP_SERVER_EXCHANGE = 603, /* Ошибка обмена с сервером удалённого подключения */
  /* Codes raised by the driver without a text of their own. */
  LIBPLIX_ERROR_INVALID_PARAM = 13,
  /* Codes of the remote-connection client. */
  LIBPLIX_ERROR_BASE_RPC = 600,
  LIBPLIX_ERROR_RPC_END = 699,
  /* Codes that user scripts may raise. */
  LIBPLIX_ERROR_USERS_SCRIPTS_BASE = 1000,
  LIBPLIX_ERROR_USERS_SCRIPTS_END = 1999
} libplix_error;

/* Parameter ids. Ids below 65536 are fiscal tag numbers, used as ids directly. The operations that
 * write the fiscal tags set before them (receipts, shifts, storage operations and reports,
 * libplix_fn_write_attributes, libplix_write_sales_notice) take every id up to and including 65536
 * as a tag: set LIBPLIX_PARAM_TEXT only before a call that reads it. */
typedef enum libplix_param {
  LIBPLIX_PARAM_TEXT = 65536, /* str; read by libplix_print_text, libplix_set_footer_lines, libplix_set_header_lines */
  LIBPLIX_PARAM_TEXT_WRAP = 65537, /* int; read by libplix_print_text */
  LIBPLIX_PARAM_ALIGNMENT = 65538, /* int; read by libplix_print_barcode, libplix_print_picture, libplix_print_picture_by_number, libplix_print_pixel_buffer, libplix_print_text */
  LIBPLIX_PARAM_FONT = 65539, /* int; read by libplix_print_text, libplix_query_data */
  LIBPLIX_PARAM_FONT_DOUBLE_WIDTH = 65540, /* bool; read by libplix_print_text */
  LIBPLIX_PARAM_FONT_DOUBLE_HEIGHT = 65541, /* bool; read by libplix_print_text */
  LIBPLIX_PARAM_LINESPACING = 65542, /* unused by this driver */
  LIBPLIX_PARAM_BRIGHTNESS = 65543, /* unused by this driver */
  LIBPLIX_PARAM_MODEL = 65544, /* int; filled by libplix_query_data (LIBPLIX_DT_MODEL_INFO, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_RECEIPT_TYPE = 65545, /* int; read by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_open_receipt, libplix_query_data; filled by libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENT_BY_NUMBER, LIBPLIX_FNDT_LAST_RECEIPT), libplix_query_data (LIBPLIX_DT_RECEIPT_STATE, LIBPLIX_DT_STATUS), libplix_read_next_record (LIBPLIX_RT_FN_QUANTITY_COUNTERS, LIBPLIX_RT_FN_SUM_COUNTERS, LIBPLIX_RT_FN_UNSENT_DOCS_COUNTERS) */
  LIBPLIX_PARAM_REPORT_TYPE = 65546, /* int; read by libplix_report */
  LIBPLIX_PARAM_MODE = 65547, /* int; read by libplix_open_receipt, libplix_operator_login, libplix_payment, libplix_registration; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_EXTERNAL_DEVICE_TYPE = 65548, /* unused by this driver */
  LIBPLIX_PARAM_EXTERNAL_DEVICE_DATA = 65549, /* unused by this driver */
  LIBPLIX_PARAM_FREQUENCY = 65550, /* int; read by libplix_beep */
  LIBPLIX_PARAM_DURATION = 65551, /* int; read by libplix_beep */
  LIBPLIX_PARAM_CUT_TYPE = 65552, /* unused by this driver */
  LIBPLIX_PARAM_DRAWER_ON_TIMEOUT = 65553, /* int; read by libplix_open_drawer */
  LIBPLIX_PARAM_DRAWER_OFF_TIMEOUT = 65554, /* unused by this driver */
  LIBPLIX_PARAM_DRAWER_ON_QUANTITY = 65555, /* unused by this driver */
  LIBPLIX_PARAM_TIMEOUT_ENQ = 65556, /* int; read by libplix_begin_read_records, libplix_run_command, libplix_run_fn_command */
  LIBPLIX_PARAM_COMMAND_BUFFER = 65557, /* str; read by libplix_run_command, libplix_run_fn_command */
  LIBPLIX_PARAM_ANSWER_BUFFER = 65558, /* str; filled by libplix_read_next_record (LIBPLIX_RT_RUN_COMMAND), libplix_run_command, libplix_run_fn_command */
  LIBPLIX_PARAM_SERIAL_NUMBER = 65559, /* str; read by libplix_init_device, libplix_util_form_nomenclature; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO), libplix_query_data (LIBPLIX_DT_SERIAL_NUMBER, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_MANUFACTURER_CODE = 65560, /* unused by this driver */
  LIBPLIX_PARAM_NO_NEED_ANSWER = 65561, /* bool; read by libplix_begin_read_records, libplix_run_command, libplix_run_fn_command */
  LIBPLIX_PARAM_INFO_DISCOUNT_SUM = 65562, /* double; read by libplix_registration */
  LIBPLIX_PARAM_USE_ONLY_TAX_TYPE = 65563, /* unused by this driver */
  LIBPLIX_PARAM_PAYMENT_TYPE = 65564, /* int; read by libplix_close_receipt, libplix_payment, libplix_query_data */
  LIBPLIX_PARAM_PAYMENT_SUM = 65565, /* double; read by libplix_payment */
  LIBPLIX_PARAM_REMAINDER = 65566, /* double; filled by libplix_query_data (LIBPLIX_DT_RECEIPT_STATE) */
  LIBPLIX_PARAM_CHANGE = 65567, /* double; filled by libplix_query_data (LIBPLIX_DT_RECEIPT_STATE) */
  LIBPLIX_PARAM_DEPARTMENT = 65568, /* int; read by libplix_query_data, libplix_registration */
  LIBPLIX_PARAM_TAX_TYPE = 65569, /* int; read by libplix_query_data, libplix_receipt_tax, libplix_registration, libplix_util_calc_tax */
  LIBPLIX_PARAM_TAX_SUM = 65570, /* double; read by libplix_receipt_tax, libplix_registration */
  LIBPLIX_PARAM_TAX_MODE = 65571, /* unused by this driver */
  LIBPLIX_PARAM_RECEIPT_ELECTRONICALLY = 65572, /* bool; read by libplix_open_receipt */
  LIBPLIX_PARAM_USER_PASSWORD = 65573, /* str; read by no operation (kept out of the log) */
  LIBPLIX_PARAM_SCALE = 65574, /* int; read by libplix_print_barcode */
  LIBPLIX_PARAM_LEFT_MARGIN = 65575, /* int; read by libplix_print_barcode, libplix_print_picture, libplix_print_picture_by_number, libplix_print_pixel_buffer, libplix_upload_picture_cliche, libplix_upload_picture_from_file, libplix_upload_pixel_buffer, libplix_upload_pixel_buffer_cliche */
  LIBPLIX_PARAM_BARCODE = 65576, /* str; read by libplix_print_barcode */
  LIBPLIX_PARAM_BARCODE_TYPE = 65577, /* int; read by libplix_print_barcode */
  LIBPLIX_PARAM_BARCODE_PRINT_TEXT = 65578, /* bool; read by libplix_print_barcode */
  LIBPLIX_PARAM_BARCODE_VERSION = 65579, /* int; read by libplix_print_barcode */
  LIBPLIX_PARAM_BARCODE_CORRECTION = 65580, /* int; read by libplix_print_barcode */
  LIBPLIX_PARAM_BARCODE_COLUMNS = 65581, /* int; read by libplix_print_barcode */
  LIBPLIX_PARAM_BARCODE_INVERT = 65582, /* bool; read by libplix_print_barcode */
  LIBPLIX_PARAM_HEIGHT = 65583, /* int; read by libplix_print_barcode; filled by libplix_download_pixel_buffer */
  LIBPLIX_PARAM_WIDTH = 65584, /* int; read by libplix_print_pixel_buffer, libplix_upload_pixel_buffer, libplix_upload_pixel_buffer_cliche, libplix_upload_pixel_buffer_memory; filled by libplix_download_pixel_buffer */
  LIBPLIX_PARAM_FILENAME = 65585, /* str; read by libplix_download_picture, libplix_flash_firmware, libplix_print_picture, libplix_upload_picture_cliche, libplix_upload_picture_from_file, libplix_upload_picture_memory, libplix_util_container_versions */
  LIBPLIX_PARAM_PICTURE_NUMBER = 65586, /* int; read by libplix_clear_pictures, libplix_download_picture, libplix_download_pixel_buffer, libplix_print_picture_by_number; filled by libplix_upload_picture_cliche, libplix_upload_picture_from_file, libplix_upload_picture_memory, libplix_upload_pixel_buffer, libplix_upload_pixel_buffer_cliche, libplix_upload_pixel_buffer_memory */
  LIBPLIX_PARAM_DATA_TYPE = 65587, /* int; read by libplix_flash_firmware, libplix_query_data */
  LIBPLIX_PARAM_OPERATOR_ID = 65588, /* int; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_LOGICAL_NUMBER = 65589, /* int; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_DATE_TIME = 65590, /* datetime; read by libplix_fn_query_data (LIBPLIX_FNDT_VALIDITY_DAYS), libplix_init_device, libplix_write_date_time; filled by libplix_find_document_in_journal, libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENT_BY_NUMBER, LIBPLIX_FNDT_ERRORS, LIBPLIX_FNDT_FFD_VERSIONS, LIBPLIX_FNDT_ISM_ERRORS, LIBPLIX_FNDT_ISM_EXCHANGE_STATUS, LIBPLIX_FNDT_LAST_DOCUMENT, LIBPLIX_FNDT_LAST_RECEIPT, LIBPLIX_FNDT_LAST_REGISTRATION, LIBPLIX_FNDT_OFD_EXCHANGE_STATUS, LIBPLIX_FNDT_TICKET_BY_DOC_NUMBER, LIBPLIX_FNDT_VALIDITY), libplix_query_data (LIBPLIX_DT_DATE_TIME, LIBPLIX_DT_LAST_SENT_ISM_NOTICE_DATE_TIME, LIBPLIX_DT_LAST_SENT_OFD_DOCUMENT_DATE_TIME, LIBPLIX_DT_SHIFT_STATE, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_FISCAL = 65591, /* bool; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_SHIFT_STATE = 65592, /* int; filled by libplix_query_data (LIBPLIX_DT_SHIFT_STATE, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_CASHDRAWER_OPENED = 65593, /* bool; filled by libplix_query_data (LIBPLIX_DT_SHORT_STATUS, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_RECEIPT_PAPER_PRESENT = 65594, /* bool; filled by libplix_query_data (LIBPLIX_DT_SHORT_STATUS, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_COVER_OPENED = 65595, /* bool; filled by libplix_query_data (LIBPLIX_DT_SHORT_STATUS, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_SUBMODE = 65596, /* int; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_RECEIPT_NUMBER = 65597, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_SHIFT), libplix_query_data (LIBPLIX_DT_RECEIPT_STATE, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_DOCUMENT_NUMBER = 65598, /* int; read by libplix_begin_read_records, libplix_find_document_in_journal, libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENT_BY_NUMBER, LIBPLIX_FNDT_TICKET_BY_DOC_NUMBER), libplix_report; filled by libplix_find_document_in_journal, libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENT_BY_NUMBER, LIBPLIX_FNDT_ERRORS, LIBPLIX_FNDT_ISM_ERRORS, LIBPLIX_FNDT_ISM_EXCHANGE_STATUS, LIBPLIX_FNDT_LAST_DOCUMENT, LIBPLIX_FNDT_LAST_RECEIPT, LIBPLIX_FNDT_LAST_REGISTRATION, LIBPLIX_FNDT_NOTIFICATION_STATUS, LIBPLIX_FNDT_OFD_EXCHANGE_STATUS, LIBPLIX_FNDT_TICKET_BY_DOC_NUMBER), libplix_query_data (LIBPLIX_DT_RECEIPT_STATE, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_SHIFT_NUMBER = 65599, /* int; read by libplix_report; filled by libplix_begin_read_records (LIBPLIX_RT_FN_QUANTITY_COUNTERS, LIBPLIX_RT_FN_SUM_COUNTERS), libplix_fn_query_data (LIBPLIX_FNDT_SHIFT), libplix_query_data (LIBPLIX_DT_SHIFT_STATE, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_RECEIPT_SUM = 65600, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_LAST_RECEIPT), libplix_query_data (LIBPLIX_DT_RECEIPT_STATE, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_RECEIPT_LINE_LENGTH = 65601, /* int; filled by libplix_query_data (LIBPLIX_DT_FONT_INFO, LIBPLIX_DT_RECEIPT_LINE_LENGTH, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_RECEIPT_LINE_LENGTH_PIX = 65602, /* int; filled by libplix_query_data (LIBPLIX_DT_RECEIPT_LINE_LENGTH, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_MODEL_NAME = 65603, /* str; filled by libplix_query_data (LIBPLIX_DT_MODEL_INFO, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_UNIT_VERSION = 65604, /* str; filled by libplix_query_data (LIBPLIX_DT_MODEL_INFO, LIBPLIX_DT_STATUS, LIBPLIX_DT_UNIT_VERSION) */
  LIBPLIX_PARAM_PRINTER_CONNECTION_LOST = 65605, /* bool; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_PRINTER_ERROR = 65606, /* bool; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_CUT_ERROR = 65607, /* bool; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_PRINTER_OVERHEAT = 65608, /* bool; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_UNIT_TYPE = 65609, /* int; read by libplix_query_data */
  LIBPLIX_PARAM_SUM = 65613, /* double; read by libplix_cash_income, libplix_cash_outcome, libplix_receipt_total, libplix_util_calc_tax; filled by libplix_query_data (LIBPLIX_DT_CANCELLATION_SUM_ALL, LIBPLIX_DT_CASHIN_SUM, LIBPLIX_DT_CASHOUT_SUM, LIBPLIX_DT_CASH_SUM, LIBPLIX_DT_DEPARTMENT_SUM, LIBPLIX_DT_NON_NULLABLE_SUM, LIBPLIX_DT_PAYMENT_SUM, LIBPLIX_DT_RECEIPT_TAX_SUM, LIBPLIX_DT_SHIFT_TAX_SUM, LIBPLIX_DT_SHIFT_TOTALS), libplix_read_universal_counter_sum, libplix_util_calc_tax */
  LIBPLIX_PARAM_COUNT = 65614, /* int; read by libplix_user_memory_operation; filled by libplix_begin_read_records (LIBPLIX_RT_FN_DOCUMENT_TLVS), libplix_query_data (LIBPLIX_DT_CUTTER_RESOURCE, LIBPLIX_DT_PICTURES_ARRAY_INFO, LIBPLIX_DT_TERMAL_RESOURCE), libplix_read_universal_counter_quantity, libplix_user_memory_operation */
  LIBPLIX_PARAM_COUNTER_TYPE = 65615, /* int; read by libplix_query_data */
  LIBPLIX_PARAM_STEP_COUNTER_TYPE = 65616, /* unused by this driver */
  LIBPLIX_PARAM_ERROR_TAG_NUMBER = 65617, /* int; filled by libplix_fn_write_attributes, libplix_open_receipt, libplix_registration */
  LIBPLIX_PARAM_TABLE = 65618, /* unused by this driver */
  LIBPLIX_PARAM_ROW = 65619, /* unused by this driver */
  LIBPLIX_PARAM_FIELD = 65620, /* unused by this driver */
  LIBPLIX_PARAM_FIELD_VALUE = 65621, /* unused by this driver */
  LIBPLIX_PARAM_FN_DATA_TYPE = 65622, /* int; read by libplix_fn_query_data */
  LIBPLIX_PARAM_TAG_NUMBER = 65623, /* int; read by libplix_fn_query_data (LIBPLIX_FNDT_TAG_VALUE), libplix_util_tag_info; filled by libplix_read_next_record (LIBPLIX_RT_FN_DOCUMENT_TLVS, LIBPLIX_RT_FN_REGISTRATION_TLVS, LIBPLIX_RT_PARSE_COMPLEX_ATTR) */
  LIBPLIX_PARAM_TAG_VALUE = 65624, /* bytearray; read by libplix_begin_read_records, libplix_util_convert_tag_value; filled by libplix_fn_query_data (LIBPLIX_FNDT_REGISTRATION_TLV, LIBPLIX_FNDT_TAG_VALUE), libplix_read_next_record (LIBPLIX_RT_FN_DOCUMENT_TLVS, LIBPLIX_RT_FN_REGISTRATION_TLVS, LIBPLIX_RT_PARSE_COMPLEX_ATTR), libplix_util_convert_tag_value, libplix_util_form_nomenclature, libplix_util_form_tlv */
  LIBPLIX_PARAM_DOCUMENTS_COUNT = 65625, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT, LIBPLIX_FNDT_FREE_MEMORY, LIBPLIX_FNDT_ISM_EXCHANGE_STATUS, LIBPLIX_FNDT_NOTIFICATION_STATUS, LIBPLIX_FNDT_OFD_EXCHANGE_STATUS), libplix_query_data (LIBPLIX_DT_CANCELLATION_COUNT_ALL, LIBPLIX_DT_CASHIN_COUNT, LIBPLIX_DT_CASHOUT_COUNT, LIBPLIX_DT_RECEIPT_COUNT) */
  LIBPLIX_PARAM_FISCAL_SIGN = 65626, /* str; filled by libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENT_BY_NUMBER, LIBPLIX_FNDT_LAST_DOCUMENT, LIBPLIX_FNDT_LAST_RECEIPT) */
  LIBPLIX_PARAM_DEVICE_FFD_VERSION = 65627, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FFD_VERSIONS) */
  LIBPLIX_PARAM_FN_FFD_VERSION = 65628, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FFD_VERSIONS) */
  LIBPLIX_PARAM_FFD_VERSION = 65629, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FFD_VERSIONS), libplix_query_data (LIBPLIX_DT_CACHE_REQUISITES) */
  LIBPLIX_PARAM_CHECK_SUM = 65630, /* unused by this driver */
  LIBPLIX_PARAM_COMMODITY_NAME = 65631, /* str; read by libplix_registration */
  LIBPLIX_PARAM_PRICE = 65632, /* double; read by libplix_registration */
  LIBPLIX_PARAM_QUANTITY = 65633, /* double; read by libplix_registration */
  LIBPLIX_PARAM_POSITION_SUM = 65634, /* double; read by libplix_registration */
  LIBPLIX_PARAM_FN_TYPE = 65635, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_FN_VERSION = 65636, /* str; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_REGISTRATIONS_REMAIN = 65637, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_VALIDITY) */
  LIBPLIX_PARAM_REGISTRATIONS_COUNT = 65638, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_LAST_REGISTRATION, LIBPLIX_FNDT_VALIDITY) */
  LIBPLIX_PARAM_NO_ERROR_IF_NOT_SUPPORTED = 65639, /* unused by this driver */
  LIBPLIX_PARAM_OFD_EXCHANGE_STATUS = 65640, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_OFD_EXCHANGE_STATUS) */
  LIBPLIX_PARAM_FN_ERROR_DATA = 65641, /* bytearray; filled by libplix_fn_query_data (LIBPLIX_FNDT_ERROR_DETAIL) */
  LIBPLIX_PARAM_FN_ERROR_CODE = 65642, /* unused by this driver */
  LIBPLIX_PARAM_ENVD_MODE = 65643, /* unused by this driver */
  LIBPLIX_PARAM_DOCUMENT_CLOSED = 65644, /* bool; filled by libplix_check_document_closed */
  LIBPLIX_PARAM_JSON_DATA = 65645, /* str; read by libplix_process_json, libplix_validate_json; filled by libplix_process_json (the task's result) */
  LIBPLIX_PARAM_COMMAND_SUBSYSTEM = 65646, /* int; read by libplix_begin_read_records, libplix_run_command */
  LIBPLIX_PARAM_FN_OPERATION_TYPE = 65647, /* int; read by libplix_fn_operation */
  LIBPLIX_PARAM_FN_STATE = 65648, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_ENVD_MODE_ENABLED = 65649, /* unused by this driver */
  LIBPLIX_PARAM_SETTING_ID = 65650, /* int; read by libplix_read_device_setting, libplix_write_device_setting; filled by libplix_read_next_record (LIBPLIX_RT_SETTINGS) */
  LIBPLIX_PARAM_SETTING_VALUE = 65651, /* int, double or str; read by libplix_write_device_setting; filled by libplix_read_device_setting, libplix_read_next_record (LIBPLIX_RT_SETTINGS) */
  LIBPLIX_PARAM_MAPPING_KEY = 65652, /* str; read by libplix_util_mapping */
  LIBPLIX_PARAM_MAPPING_VALUE = 65653, /* str; filled by libplix_util_mapping */
  LIBPLIX_PARAM_COMMODITY_PIECE = 65654, /* unused by this driver */
  LIBPLIX_PARAM_POWER_SOURCE_TYPE = 65655, /* int; read by libplix_query_data */
  LIBPLIX_PARAM_BATTERY_CHARGE = 65656, /* int; filled by libplix_query_data (LIBPLIX_DT_POWER_SOURCE_STATE) */
  LIBPLIX_PARAM_VOLTAGE = 65657, /* double; filled by libplix_query_data (LIBPLIX_DT_POWER_SOURCE_STATE) */
  LIBPLIX_PARAM_USE_BATTERY = 65658, /* bool; filled by libplix_query_data (LIBPLIX_DT_POWER_SOURCE_STATE) */
  LIBPLIX_PARAM_BATTERY_CHARGING = 65659, /* bool; filled by libplix_query_data (LIBPLIX_DT_POWER_SOURCE_STATE) */
  LIBPLIX_PARAM_CAN_PRINT_WHILE_ON_BATTERY = 65660, /* bool; filled by libplix_query_data (LIBPLIX_DT_POWER_SOURCE_STATE) */
  LIBPLIX_PARAM_MAC_ADDRESS = 65661, /* bytearray or str; read by libplix_init_device; filled by libplix_query_data (LIBPLIX_DT_MAC_ADDRESS) */
  LIBPLIX_PARAM_FN_FISCAL = 65662, /* bool; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_NETWORK_ERROR = 65663, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_ERRORS, LIBPLIX_FNDT_ISM_ERRORS) */
  LIBPLIX_PARAM_OFD_ERROR = 65664, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_ERRORS) */
  LIBPLIX_PARAM_FN_ERROR = 65665, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_ERRORS, LIBPLIX_FNDT_ISM_ERRORS) */
  LIBPLIX_PARAM_COMMAND_CODE = 65666, /* int; read by libplix_begin_read_records; filled by libplix_fn_query_data (LIBPLIX_FNDT_ERRORS, LIBPLIX_FNDT_ISM_ERRORS) */
  LIBPLIX_PARAM_PRINTER_TEMPERATURE = 65667, /* double; filled by libplix_query_data (LIBPLIX_DT_PRINTER_TEMPERATURE) */
  LIBPLIX_PARAM_RECORDS_TYPE = 65668, /* int; read by libplix_begin_read_records */
  LIBPLIX_PARAM_OFD_FISCAL_SIGN = 65669, /* bytearray; filled by libplix_fn_query_data (LIBPLIX_FNDT_TICKET_BY_DOC_NUMBER) */
  LIBPLIX_PARAM_HAS_OFD_TICKET = 65670, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENT_BY_NUMBER) */
  LIBPLIX_PARAM_NO_SERIAL_NUMBER = 65671, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_RTC_FAULT = 65672, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_SETTINGS_FAULT = 65673, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_COUNTERS_FAULT = 65674, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_USER_MEMORY_FAULT = 65675, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_SERVICE_COUNTERS_FAULT = 65676, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_ATTRIBUTES_FAULT = 65677, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_FN_FAULT = 65678, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_INVALID_FN = 65679, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_HARD_FAULT = 65680, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_MEMORY_MANAGER_FAULT = 65681, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_SCRIPTS_FAULT = 65682, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_FULL_RESET = 65683, /* bool; read by libplix_init_device */
  LIBPLIX_PARAM_WAIT_FOR_REBOOT = 65684, /* bool; read by libplix_device_reboot, libplix_flash_firmware, libplix_init_device; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_SCALE_PERCENT = 65685, /* double; read by libplix_print_picture, libplix_print_pixel_buffer, libplix_upload_picture_cliche, libplix_upload_picture_from_file, libplix_upload_picture_memory, libplix_upload_pixel_buffer, libplix_upload_pixel_buffer_cliche, libplix_upload_pixel_buffer_memory */
  LIBPLIX_PARAM_FN_NEED_REPLACEMENT = 65686, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_FN_RESOURCE_EXHAUSTED = 65687, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_FN_MEMORY_OVERFLOW = 65688, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_FN_OFD_TIMEOUT = 65689, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_FN_CRITICAL_ERROR = 65690, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_OFD_MESSAGE_READ = 65691, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_OFD_EXCHANGE_STATUS) */
  LIBPLIX_PARAM_DEVICE_MIN_FFD_VERSION = 65692, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FFD_VERSIONS) */
  LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION = 65693, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FFD_VERSIONS) */
  LIBPLIX_PARAM_DEVICE_UPTIME = 65694, /* int; filled by libplix_query_data (LIBPLIX_DT_DEVICE_UPTIME) */
  LIBPLIX_PARAM_NOMENCLATURE_TYPE = 65695, /* int; read by libplix_util_form_nomenclature */
  LIBPLIX_PARAM_GTIN = 65696, /* str; read by libplix_util_form_nomenclature */
  LIBPLIX_PARAM_FN_DOCUMENT_TYPE = 65697, /* int; filled by libplix_begin_read_records (LIBPLIX_RT_FN_DOCUMENT_TLVS), libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENT_BY_NUMBER) */
  LIBPLIX_PARAM_NETWORK_ERROR_TEXT = 65698, /* str; filled by libplix_fn_query_data (LIBPLIX_FNDT_ERRORS, LIBPLIX_FNDT_ISM_ERRORS) */
  LIBPLIX_PARAM_FN_ERROR_TEXT = 65699, /* str; filled by libplix_fn_query_data (LIBPLIX_FNDT_ERRORS, LIBPLIX_FNDT_ISM_ERRORS) */
  LIBPLIX_PARAM_OFD_ERROR_TEXT = 65700, /* str; filled by libplix_fn_query_data (LIBPLIX_FNDT_ERRORS) */
  LIBPLIX_PARAM_USER_SCRIPT_ID = 65701, /* str; read by libplix_begin_read_records, libplix_call_script */
  LIBPLIX_PARAM_USER_SCRIPT_PARAMETER = 65702, /* bytearray; read by libplix_begin_read_records, libplix_call_script; filled by libplix_read_next_record (LIBPLIX_RT_EXEC_USER_SCRIPT) */
  LIBPLIX_PARAM_USER_MEMORY_OPERATION = 65703, /* int; read by libplix_user_memory_operation */
  LIBPLIX_PARAM_USER_MEMORY_DATA = 65704, /* bytearray; read by libplix_user_memory_operation; filled by libplix_user_memory_operation */
  LIBPLIX_PARAM_USER_MEMORY_STRING = 65705, /* str; read by libplix_user_memory_operation; filled by libplix_user_memory_operation */
  LIBPLIX_PARAM_USER_MEMORY_ADDRESS = 65706, /* int; read by libplix_user_memory_operation */
  LIBPLIX_PARAM_FN_PRESENT = 65707, /* bool; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_BLOCKED = 65708, /* bool; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_DOCUMENT_PRINTED = 65709, /* bool; filled by libplix_check_document_closed */
  LIBPLIX_PARAM_DISCOUNT_SUM = 65710, /* unused by this driver */
  LIBPLIX_PARAM_SURCHARGE_SUM = 65711, /* unused by this driver */
  LIBPLIX_PARAM_LK_USER_CODE = 65712, /* unused by this driver */
  LIBPLIX_PARAM_DEFER = 65714, /* int; read by libplix_call_script, libplix_print_barcode, libplix_print_picture_by_number, libplix_print_pixel_buffer, libplix_print_text */
  LIBPLIX_PARAM_CAP_54FZ = 65715, /* bool; filled by libplix_read_model_flags */
  LIBPLIX_PARAM_CAP_MANUAL_CLICHE_CONTROL = 65716, /* bool; filled by libplix_read_model_flags */
  LIBPLIX_PARAM_CAP_PAYMENTS_COUNT = 65717, /* int; filled by libplix_read_model_flags */
  LIBPLIX_PARAM_FIRMWARE_CHUNK_SIZE = 65718, /* int; read by libplix_begin_read_records */
  LIBPLIX_PARAM_FIRMWARE_CHUNK_DATA = 65719, /* bytearray; filled by libplix_read_next_record (LIBPLIX_RT_FIRMWARE) */
  LIBPLIX_PARAM_FN_FLAGS = 65720, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_PRINT_FOOTER = 65721, /* bool; read by libplix_end_nonfiscal_document */
  LIBPLIX_PARAM_ETHERNET_CONFIG_TIMEOUT = 65727, /* int; filled by libplix_query_data (LIBPLIX_DT_ETHERNET_INFO) */
  LIBPLIX_PARAM_ETHERNET_DHCP = 65728, /* bool; filled by libplix_query_data (LIBPLIX_DT_ETHERNET_INFO) */
  LIBPLIX_PARAM_ETHERNET_IP = 65729, /* str; filled by libplix_query_data (LIBPLIX_DT_ETHERNET_INFO) */
  LIBPLIX_PARAM_ETHERNET_MASK = 65730, /* str; filled by libplix_query_data (LIBPLIX_DT_ETHERNET_INFO) */
  LIBPLIX_PARAM_ETHERNET_GATEWAY = 65731, /* str; filled by libplix_query_data (LIBPLIX_DT_ETHERNET_INFO) */
  LIBPLIX_PARAM_ETHERNET_PORT = 65732, /* int; filled by libplix_query_data (LIBPLIX_DT_ETHERNET_INFO) */
  LIBPLIX_PARAM_ETHERNET_DNS_IP = 65733, /* str; filled by libplix_query_data (LIBPLIX_DT_ETHERNET_INFO) */
  LIBPLIX_PARAM_ETHERNET_DNS_STATIC = 65734, /* bool; filled by libplix_query_data (LIBPLIX_DT_ETHERNET_INFO) */
  LIBPLIX_PARAM_STORE_IN_JOURNAL = 65735, /* bool; read by libplix_print_barcode, libplix_print_text */
  LIBPLIX_PARAM_NEW_PLATFORM = 65736, /* bool; filled by libplix_read_model_flags */
  LIBPLIX_PARAM_UNIT_RELEASE_VERSION = 65737, /* unused by this driver */
  LIBPLIX_PARAM_USE_VAT18 = 65738, /* int; read by libplix_open_receipt */
  LIBPLIX_PARAM_TAG_NAME = 65739, /* str; filled by libplix_fn_query_data (LIBPLIX_FNDT_REGISTRATION_TLV), libplix_read_next_record (LIBPLIX_RT_FN_DOCUMENT_TLVS, LIBPLIX_RT_FN_REGISTRATION_TLVS, LIBPLIX_RT_PARSE_COMPLEX_ATTR), libplix_util_tag_info */
  LIBPLIX_PARAM_TAG_TYPE = 65740, /* int; read by libplix_util_convert_tag_value; filled by libplix_fn_query_data (LIBPLIX_FNDT_REGISTRATION_TLV), libplix_read_next_record (LIBPLIX_RT_FN_DOCUMENT_TLVS, LIBPLIX_RT_FN_REGISTRATION_TLVS, LIBPLIX_RT_PARSE_COMPLEX_ATTR), libplix_util_tag_info */
  LIBPLIX_PARAM_TAG_IS_COMPLEX = 65741, /* bool; filled by libplix_read_next_record (LIBPLIX_RT_FN_DOCUMENT_TLVS, LIBPLIX_RT_FN_REGISTRATION_TLVS, LIBPLIX_RT_PARSE_COMPLEX_ATTR), libplix_util_tag_info */
  LIBPLIX_PARAM_TAG_IS_REPEATABLE = 65742, /* bool; filled by libplix_read_next_record (LIBPLIX_RT_FN_DOCUMENT_TLVS, LIBPLIX_RT_FN_REGISTRATION_TLVS, LIBPLIX_RT_PARSE_COMPLEX_ATTR), libplix_util_tag_info */
  LIBPLIX_PARAM_SHIFT_AUTO_OPENED = 65743, /* bool; filled by libplix_cash_income, libplix_cash_outcome, libplix_open_receipt, libplix_process_json */
  LIBPLIX_PARAM_CONTAINER_FIRMWARE_VERSION = 65744, /* str; filled by libplix_util_container_versions */
  LIBPLIX_PARAM_CONTAINER_CONFIGURATION_VERSION = 65745, /* str; filled by libplix_util_container_versions */
  LIBPLIX_PARAM_CONTAINER_BOOTLOADER_VERSION = 65746, /* str; filled by libplix_util_container_versions */
  LIBPLIX_PARAM_CONTAINER_SCRIPTS_VERSION = 65747, /* str; filled by libplix_util_container_versions */
  LIBPLIX_PARAM_PAPER_NEAR_END = 65748, /* bool; filled by libplix_query_data (LIBPLIX_DT_SHORT_STATUS, LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_REPORT_ELECTRONICALLY = 65749, /* bool; read by libplix_fn_operation, libplix_open_shift, libplix_report */
  LIBPLIX_PARAM_VERSION = 65753, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FFD_VERSIONS) */
  LIBPLIX_PARAM_CAP_DISABLE_PRINT_REPORTS = 65755, /* bool; filled by libplix_read_model_flags */
  LIBPLIX_PARAM_REGISTRATION_NUMBER = 65756, /* int; read by libplix_begin_read_records, libplix_fn_query_data (LIBPLIX_FNDT_REGISTRATION_TLV) */
  LIBPLIX_PARAM_PIXEL_BUFFER = 65757, /* bytearray; read by libplix_print_pixel_buffer, libplix_upload_pixel_buffer, libplix_upload_pixel_buffer_cliche, libplix_upload_pixel_buffer_memory; filled by libplix_download_pixel_buffer */
  LIBPLIX_PARAM_REPEAT_NUMBER = 65758, /* int; read by libplix_print_pixel_buffer */
  LIBPLIX_PARAM_FIELD_TYPE = 65759, /* unused by this driver */
  LIBPLIX_PARAM_MARKING_CODE = 65760, /* bytearray or str; read by libplix_begin_marking_code_validation, libplix_parse_marking_code, libplix_registration */
  LIBPLIX_PARAM_CONTAINER_DIRECT_BOOT_VERSION = 65761, /* str; filled by libplix_util_container_versions */
  LIBPLIX_PARAM_SCRIPT_NAME = 65762, /* str; read by libplix_exec_driver_script_by_id, libplix_upload_driver_script; filled by libplix_query_data (LIBPLIX_DT_SCRIPTS_INFO), libplix_read_next_record (LIBPLIX_RT_SCRIPTS_INFO) */
  LIBPLIX_PARAM_SCRIPT_HASH = 65763, /* bytearray; filled by libplix_query_data (LIBPLIX_DT_SCRIPTS_INFO), libplix_read_next_record (LIBPLIX_RT_SCRIPTS_INFO) */
  LIBPLIX_PARAM_RECORDS_ID = 65764, /* str; read by libplix_end_read_records, libplix_read_next_record; filled by libplix_begin_read_records */
  LIBPLIX_PARAM_USER_SCRIPT_RESULT_1 = 65765, /* bytearray; filled by libplix_call_script */
  LIBPLIX_PARAM_USER_SCRIPT_RESULT_2 = 65766, /* bytearray; filled by libplix_call_script */
  LIBPLIX_PARAM_USER_SCRIPT_RESULT_3 = 65767, /* bytearray; filled by libplix_call_script */
  LIBPLIX_PARAM_USER_SCRIPT_RESULT_4 = 65768, /* bytearray; filled by libplix_call_script */
  LIBPLIX_PARAM_USER_SCRIPT_RESULT_5 = 65769, /* bytearray; filled by libplix_call_script */
  LIBPLIX_PARAM_IS_USER_SCRIPT = 65770, /* bool; filled by libplix_process_json */
  LIBPLIX_PARAM_DOCUMENT_NUMBER_END = 65771, /* int; read by libplix_report */
  LIBPLIX_PARAM_SHIFT_NUMBER_END = 65772, /* int; read by libplix_report */
  LIBPLIX_PARAM_SCRIPT_CODE = 65773, /* str; read by libplix_exec_driver_script, libplix_upload_driver_script */
  LIBPLIX_PARAM_SCRIPT_RESULT = 65774, /* int, double or str; filled by libplix_exec_driver_script, libplix_exec_driver_script_by_id, libplix_query_data (a register of the settings pattern) */
  LIBPLIX_PARAM_SCRIPT_TYPE = 65775, /* int; read by libplix_upload_driver_script */
  LIBPLIX_PARAM_WIFI_CONFIG_TIMEOUT = 65776, /* int; filled by libplix_query_data (LIBPLIX_DT_WIFI_INFO) */
  LIBPLIX_PARAM_WIFI_DHCP = 65777, /* bool; filled by libplix_query_data (LIBPLIX_DT_WIFI_INFO) */
  LIBPLIX_PARAM_WIFI_IP = 65778, /* str; filled by libplix_query_data (LIBPLIX_DT_WIFI_INFO) */
  LIBPLIX_PARAM_WIFI_MASK = 65779, /* str; filled by libplix_query_data (LIBPLIX_DT_WIFI_INFO) */
  LIBPLIX_PARAM_WIFI_GATEWAY = 65780, /* str; filled by libplix_query_data (LIBPLIX_DT_WIFI_INFO) */
  LIBPLIX_PARAM_WIFI_PORT = 65781, /* int; filled by libplix_query_data (LIBPLIX_DT_WIFI_INFO) */
  LIBPLIX_PARAM_UC_VERSION = 65782, /* int; filled by libplix_query_universal_counters_state */
  LIBPLIX_PARAM_UC_AVAILABLE_MEMORY = 65783, /* int; filled by libplix_query_universal_counters_state */
  LIBPLIX_PARAM_UC_USED_MEMORY_BY_SUMS = 65784, /* int; filled by libplix_query_universal_counters_state */
  LIBPLIX_PARAM_UC_USED_MEMORY_BY_QUANTITIES = 65785, /* int; filled by libplix_query_universal_counters_state */
  LIBPLIX_PARAM_UC_LAYER_1 = 65786, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_FLAGS_1 = 65787, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_MASK_1 = 65788, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_LAYER_VALUE_1 = 65789, /* int; read by libplix_read_universal_counter_quantity, libplix_read_universal_counter_sum */
  LIBPLIX_PARAM_UC_LAYER_2 = 65790, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_FLAGS_2 = 65791, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_MASK_2 = 65792, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_LAYER_VALUE_2 = 65793, /* int; read by libplix_read_universal_counter_quantity, libplix_read_universal_counter_sum */
  LIBPLIX_PARAM_UC_LAYER_3 = 65794, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_FLAGS_3 = 65795, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_MASK_3 = 65796, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_LAYER_VALUE_3 = 65797, /* int; read by libplix_read_universal_counter_quantity, libplix_read_universal_counter_sum */
  LIBPLIX_PARAM_UC_LAYER_4 = 65798, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_FLAGS_4 = 65799, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_MASK_4 = 65800, /* int; read by libplix_write_universal_counters_settings; filled by libplix_read_universal_counters_settings */
  LIBPLIX_PARAM_UC_LAYER_VALUE_4 = 65801, /* int; read by libplix_read_universal_counter_quantity, libplix_read_universal_counter_sum */
  LIBPLIX_PARAM_RECEIPTS_COUNT = 65802, /* int; filled by libplix_begin_read_records (LIBPLIX_RT_FN_QUANTITY_COUNTERS, LIBPLIX_RT_FN_SUM_COUNTERS, LIBPLIX_RT_FN_UNSENT_DOCS_COUNTERS), libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_QUANTITY_COUNTERS, LIBPLIX_RT_FN_SUM_COUNTERS, LIBPLIX_RT_FN_UNSENT_DOCS_COUNTERS) */
  LIBPLIX_PARAM_PAYMENTS_SUM_CASH = 65803, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_PAYMENTS_SUM_ELECTRONICALLY = 65804, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_PAYMENTS_SUM_PREPAID = 65805, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_PAYMENTS_SUM_CREDIT = 65806, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_PAYMENTS_SUM_OTHER = 65807, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_TAXES_SUM_VAT20 = 65808, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_TAXES_SUM_VAT120 = 65809, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_TAXES_SUM_VAT10 = 65810, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_TAXES_SUM_VAT110 = 65811, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_TAXES_SUM_VAT0 = 65812, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_TAXES_SUM_NO = 65813, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_CORRECTIONS_COUNT = 65814, /* int; filled by libplix_begin_read_records (LIBPLIX_RT_FN_QUANTITY_COUNTERS, LIBPLIX_RT_FN_SUM_COUNTERS), libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_QUANTITY_COUNTERS, LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_CORRECTIONS_SUM = 65815, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS) */
  LIBPLIX_PARAM_FN_COUNTERS_TYPE = 65816, /* int; read by libplix_begin_read_records, libplix_fn_query_data (LIBPLIX_FNDT_TOTALS) */
  LIBPLIX_PARAM_FN_DAYS_REMAIN = 65817, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_VALIDITY_DAYS) */
  LIBPLIX_PARAM_FREE_MEMORY = 65818, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FREE_MEMORY) */
  LIBPLIX_PARAM_FN_MAX_FFD_VERSION = 65819, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_FFD_VERSIONS) */
  LIBPLIX_PARAM_RECEIPTS_SUM = 65820, /* double; filled by libplix_fn_query_data (LIBPLIX_FNDT_TOTALS), libplix_read_next_record (LIBPLIX_RT_FN_SUM_COUNTERS, LIBPLIX_RT_FN_UNSENT_DOCS_COUNTERS) */
  LIBPLIX_PARAM_UNIVERSAL_COUNTERS_FAULT = 65822, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_MARKING_CODE_TYPE = 65826, /* int; read by libplix_begin_marking_code_validation, libplix_registration */
  LIBPLIX_PARAM_SETTING_NAME = 65827, /* str; filled by libplix_read_next_record (LIBPLIX_RT_SETTINGS) */
  LIBPLIX_PARAM_SETTING_TYPE = 65828, /* int; filled by libplix_read_next_record (LIBPLIX_RT_SETTINGS) */
  LIBPLIX_PARAM_FONT_WIDTH = 65829, /* int; filled by libplix_query_data (LIBPLIX_DT_FONT_INFO) */
  LIBPLIX_PARAM_REMOTE_CALL = 65830, /* bool; read by every operation of a remote-connection handle */
  LIBPLIX_PARAM_SCRIPT_PARAMS = 65831, /* str; read by libplix_exec_driver_script, libplix_exec_driver_script_by_id */
  LIBPLIX_PARAM_IGNORE_EMPTY = 65832, /* bool; read by libplix_util_form_tlv */
  LIBPLIX_PARAM_METHOD_DATA = 65833, /* bytearray; read by libplix_reflection_call */
  LIBPLIX_PARAM_METHOD_RESULT = 65834, /* bytearray; filled by libplix_reflection_call */
  LIBPLIX_PARAM_RPC_SERVER_OS = 65835, /* str; filled by libplix_get_remote_server_info */
  LIBPLIX_PARAM_RPC_SERVER_VERSION = 65836, /* str; filled by libplix_get_remote_server_info */
  LIBPLIX_PARAM_RPC_DRIVER_VERSION = 65837, /* str; filled by libplix_get_remote_server_info */
  LIBPLIX_PARAM_COMMODITIES_TABLE_FAULT = 65840, /* bool; filled by libplix_query_data (LIBPLIX_DT_FATAL_STATUS) */
  LIBPLIX_PARAM_HAS_ADDITIONAL_DATA = 65841, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENT_BY_NUMBER) */
  LIBPLIX_PARAM_FISCAL_SIGN_ARCHIVE = 65842, /* bytearray; filled by libplix_fn_query_data (LIBPLIX_FNDT_DOCUMENT_BY_NUMBER) */
  LIBPLIX_PARAM_COMMAND_GROUP = 65843, /* int; read by libplix_begin_read_records */
  LIBPLIX_PARAM_ERROR_CODE = 65844, /* int; filled by libplix_begin_read_records (LIBPLIX_RT_RUN_COMMAND) */
  LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT = 65845, /* bool; read by libplix_begin_marking_code_validation */
  LIBPLIX_PARAM_MARKING_CODE_STATUS = 65846, /* int; read by libplix_begin_marking_code_validation, libplix_registration */
  LIBPLIX_PARAM_MARKING_CODE_VALIDATION_RESULT = 65847, /* int; filled by libplix_begin_marking_code_validation */
  LIBPLIX_PARAM_MARKING_CODE_OFFLINE_VALIDATION_ERROR = 65848, /* int; filled by libplix_begin_marking_code_validation */
  LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR = 65849, /* int; filled by libplix_get_marking_code_validation_status */
  LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY = 65850, /* bool; filled by libplix_check_marking_code_validations_ready, libplix_get_marking_code_validation_status */
  LIBPLIX_PARAM_MEASUREMENT_UNIT = 65851, /* int; read by libplix_registration */
  LIBPLIX_PARAM_MARKING_PROCESSING_MODE = 65852, /* int; read by libplix_begin_marking_code_validation, libplix_registration */
  LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY = 65853, /* str; read by libplix_registration */
  LIBPLIX_PARAM_PRODUCT_CODE = 65854, /* int; read by libplix_registration */
  LIBPLIX_PARAM_TRADE_MARKED_PRODUCTS = 65855, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_REG_INFO) */
  LIBPLIX_PARAM_INSURANCE_ACTIVITY = 65856, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_REG_INFO) */
  LIBPLIX_PARAM_PAWN_SHOP_ACTIVITY = 65857, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_REG_INFO) */
  LIBPLIX_PARAM_TLV_LIST = 65858, /* str; filled by libplix_get_last_document_journal, libplix_get_marking_code_validation_status */
  LIBPLIX_PARAM_CHECK_MARKING_SERVER_READY = 65859, /* bool; filled by libplix_get_marking_server_status */
  LIBPLIX_PARAM_MARKING_SERVER_RESPONSE_TIME = 65860, /* int; filled by libplix_get_marking_server_status */
  LIBPLIX_PARAM_MARKING_SERVER_ERROR_CODE = 65861, /* int; filled by libplix_get_marking_server_status, libplix_update_fnm_keys */
  LIBPLIX_PARAM_MARKING_SERVER_ERROR_DESCRIPTION = 65862, /* str; filled by libplix_get_marking_server_status, libplix_update_fnm_keys */
  LIBPLIX_PARAM_ISM_ERROR = 65863, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_ISM_ERRORS) */
  LIBPLIX_PARAM_ISM_ERROR_TEXT = 65864, /* str; filled by libplix_fn_query_data (LIBPLIX_FNDT_ISM_ERRORS) */
  LIBPLIX_PARAM_MARKING_MODE_CHECKING_STATUS = 65865, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_MARKING_MODE_STATUS) */
  LIBPLIX_PARAM_MARK_CHECKING_COUNT = 65866, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_MARKING_MODE_STATUS) */
  LIBPLIX_PARAM_MARK_SOLD_COUNT = 65867, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_MARKING_MODE_STATUS) */
  LIBPLIX_PARAM_NOTICE_IS_BEGIN = 65868, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_MARKING_MODE_STATUS) */
  LIBPLIX_PARAM_NOTICE_FREE_MEMORY = 65869, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_MARKING_MODE_STATUS) */
  LIBPLIX_PARAM_NOTICE_COUNT = 65870, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_MARKING_MODE_STATUS) */
  LIBPLIX_PARAM_MARKING_NOT_SEND_TO_SERVER = 65871, /* bool; read by libplix_begin_marking_code_validation */
  LIBPLIX_PARAM_DOCUMENT_TYPE = 65872, /* int; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_PRINT_REPORT = 65873, /* bool; read by libplix_device_reboot */
  LIBPLIX_PARAM_FN_EXECUTION = 65874, /* str; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_MCU_SN = 65875, /* bytearray; filled by libplix_query_data (LIBPLIX_DT_MCU_INFO) */
  LIBPLIX_PARAM_MCU_PART_ID = 65876, /* bytearray; filled by libplix_query_data (LIBPLIX_DT_MCU_INFO) */
  LIBPLIX_PARAM_MCU_PART_NAME = 65877, /* str; filled by libplix_query_data (LIBPLIX_DT_MCU_INFO) */
  LIBPLIX_PARAM_IS_REQUEST_SENT = 65878, /* bool; filled by libplix_get_marking_code_validation_status */
  LIBPLIX_PARAM_FN_CHECK_MARK_TIME = 65879, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_CHECK_MARK_TIME) */
  LIBPLIX_PARAM_SENDING_MARK_TIME = 65880, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_CHECK_MARK_TIME) */
  LIBPLIX_PARAM_MARKING_SERVER_EXCHANGE_TIME = 65881, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_CHECK_MARK_TIME) */
  LIBPLIX_PARAM_FULL_SENDING_MARK_TIME = 65882, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_CHECK_MARK_TIME) */
  LIBPLIX_PARAM_MARK_CHECKING_STATUS_IN_CASH = 65883, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_MARKING_MODE_STATUS) */
  LIBPLIX_PARAM_MARK_CHECKING_TYPE_IN_CASH = 65884, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_MARKING_MODE_STATUS) */
  LIBPLIX_PARAM_MARK_CHECKING_STAGE_IN_CASH = 65885, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_MARKING_MODE_STATUS) */
  LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT = 65886, /* int; filled by libplix_accept_marking_code, libplix_get_marking_code_validation_status */
  LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR_DESCRIPTION = 65887, /* str; filled by libplix_get_marking_code_validation_status */
  LIBPLIX_PARAM_FN_CONTAINS_KEYS_UPDATER_SERVER_URI = 65888, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_CLEAR_MARKING_TABLE = 65889, /* int; read by libplix_cancel_receipt */
  LIBPLIX_PARAM_MODULE_ADDRESS = 65890, /* int; filled by libplix_query_data (LIBPLIX_DT_MODULE_ADDRESS) */
  LIBPLIX_PARAM_SEGMENT_ADDRESS = 65891, /* int; filled by libplix_query_data (LIBPLIX_DT_MODULE_ADDRESS) */
  LIBPLIX_PARAM_LAST_SUCCESSFUL_OKP = 65892, /* datetime; filled by libplix_fn_query_data (LIBPLIX_FNDT_OFD_EXCHANGE_STATUS) */
  LIBPLIX_PARAM_FN_SERIAL_NUMBER = 65893, /* str; filled by libplix_query_data (LIBPLIX_DT_CACHE_REQUISITES) */
  LIBPLIX_PARAM_ECR_REGISTRATION_NUMBER = 65894, /* str; filled by libplix_query_data (LIBPLIX_DT_CACHE_REQUISITES) */
  LIBPLIX_PARAM_OFD_VATIN = 65895, /* str; filled by libplix_query_data (LIBPLIX_DT_CACHE_REQUISITES) */
  LIBPLIX_PARAM_FNS_URL = 65896, /* str; filled by libplix_query_data (LIBPLIX_DT_CACHE_REQUISITES) */
  LIBPLIX_PARAM_MACHINE_NUMBER = 65897, /* str; filled by libplix_query_data (LIBPLIX_DT_CACHE_REQUISITES) */
  LIBPLIX_PARAM_MARKING_PRODUCT_ID = 65898, /* int; read by libplix_registration */
  LIBPLIX_PARAM_TIMEOUT = 65899, /* int; read by libplix_begin_marking_code_validation, libplix_flash_firmware, libplix_update_fnm_keys */
  LIBPLIX_PARAM_PRINT_UPDATE_FNM_KEYS_REPORT = 65900, /* bool; read by libplix_update_fnm_keys */
  LIBPLIX_PARAM_FN_KEYS_UPDATER_SERVER_URI = 65901, /* str; filled by libplix_fn_query_data (LIBPLIX_FNDT_FN_INFO) */
  LIBPLIX_PARAM_DOCUMENT_ELECTRONICALLY = 65902, /* bool; read by libplix_cash_income, libplix_cash_outcome */
  LIBPLIX_PARAM_FORMAT_TEXT = 65903, /* bool; read by libplix_print_text */
  LIBPLIX_PARAM_RECEIPT_SIZE = 65904, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_RECEIPT_SIZE), libplix_open_receipt, libplix_payment, libplix_registration */
  LIBPLIX_PARAM_MARK_SIZE = 65905, /* int; filled by libplix_fn_query_data (LIBPLIX_FNDT_RECEIPT_SIZE) */
  LIBPLIX_PARAM_MCU_TEMPERATURE = 65906, /* double; filled by libplix_query_data (LIBPLIX_DT_MCU_TEMPERATURE) */
  LIBPLIX_PARAM_DATA_FOR_SEND_IS_EMPTY = 65907, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_ERRORS, LIBPLIX_FNDT_ISM_ERRORS) */
  LIBPLIX_PARAM_AVAILABLE_CLOSING = 65908, /* bool; filled by libplix_query_data (LIBPLIX_DT_AVAILABLE_OPERATIONS) */
  LIBPLIX_PARAM_AVAILABLE_CANCELLATION = 65909, /* bool; filled by libplix_query_data (LIBPLIX_DT_AVAILABLE_OPERATIONS) */
  LIBPLIX_PARAM_AVAILABLE_POSITION_ADDING = 65910, /* bool; filled by libplix_query_data (LIBPLIX_DT_AVAILABLE_OPERATIONS) */
  LIBPLIX_PARAM_AVAILABLE_PAYMENT = 65911, /* bool; filled by libplix_query_data (LIBPLIX_DT_AVAILABLE_OPERATIONS) */
  LIBPLIX_PARAM_AVAILABLE_TOTAL = 65912, /* bool; filled by libplix_query_data (LIBPLIX_DT_AVAILABLE_OPERATIONS) */
  LIBPLIX_PARAM_AVAILABLE_ATTRIBUTES_ADDING = 65913, /* bool; filled by libplix_query_data (LIBPLIX_DT_AVAILABLE_OPERATIONS) */
  LIBPLIX_PARAM_OPERATOR_REGISTERED = 65914, /* bool; filled by libplix_query_data (LIBPLIX_DT_STATUS) */
  LIBPLIX_PARAM_DEVICE_PLATFORM_VERSION = 65915, /* int; filled by libplix_read_model_flags */
  LIBPLIX_PARAM_GUID = 65916, /* str; read by libplix_find_document_in_journal; filled by libplix_find_document_in_journal */
  LIBPLIX_PARAM_PATTERN_REGISTERS = 65917, /* str; filled by libplix_query_data (LIBPLIX_DT_PATTERN_PARAMETERS) */
  LIBPLIX_PARAM_PATTERN_TAGS = 65918, /* str; filled by libplix_query_data (LIBPLIX_DT_PATTERN_PARAMETERS) */
  LIBPLIX_PARAM_PATTERN_SETTINGS = 65919, /* str; filled by libplix_query_data (LIBPLIX_DT_PATTERN_PARAMETERS) */
  LIBPLIX_PARAM_VENDING = 65920, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_REG_INFO) */
  LIBPLIX_PARAM_CATERING = 65921, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_REG_INFO) */
  LIBPLIX_PARAM_WHOLESALE = 65922, /* bool; filled by libplix_fn_query_data (LIBPLIX_FNDT_REG_INFO) */
  LIBPLIX_PARAM_REGISTRATION_POSITION_FORM = 65923, /* int; read by libplix_registration */
  LIBPLIX_PARAM_MERGE_POSITIONS = 65924, /* bool; read by libplix_open_receipt */
  LIBPLIX_PARAM_DATAFLASH_JEDEC_ID = 65925, /* int; filled by libplix_query_data (LIBPLIX_DT_MCU_INFO) */
  LIBPLIX_PARAM_DATAFLASH_NAME = 65926, /* str; filled by libplix_query_data (LIBPLIX_DT_MCU_INFO) */
  LIBPLIX_PARAM_DATAFLASH_SIZE = 65927, /* int; filled by libplix_query_data (LIBPLIX_DT_MCU_INFO) */
  LIBPLIX_PARAM_FRAM_EEPROM_NAME = 65928, /* str; filled by libplix_query_data (LIBPLIX_DT_MCU_INFO) */
  LIBPLIX_PARAM_FRAM_EEPROM_SIZE = 65929, /* int; filled by libplix_query_data (LIBPLIX_DT_MCU_INFO) */
  LIBPLIX_PARAM_MARKING_NOT_FORM_REQUEST = 65930, /* bool; read by libplix_begin_marking_code_validation */
  LIBPLIX_PARAM_PRINT_ENTITY_TYPE = 65931, /* int; read by libplix_query_data */
  LIBPLIX_PARAM_RECEIPT_TAPE_PATH_LENGTH = 65932, /* int; filled by libplix_query_data (LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH) */
  LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE = 65935, /* int; filled by libplix_open_receipt, libplix_payment, libplix_registration */
  LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE = 65936, /* str; read by libplix_fn_operation, libplix_open_shift, libplix_report */
  LIBPLIX_PARAM_ADDITIONAL_DATA = 65937, /* bytearray or str; read by libplix_fn_operation, libplix_open_shift, libplix_report */
  LIBPLIX_PARAM_ELECTRONICALLY_PAYMENT_METHOD = 65938, /* int; read by libplix_payment */
  LIBPLIX_PARAM_ELECTRONICALLY_ID = 65939, /* str; read by libplix_payment */
  LIBPLIX_PARAM_ELECTRONICALLY_ADD_INFO = 65940, /* int; read by libplix_payment */
  LIBPLIX_PARAM_PRINTER_DRIVER_NAME = 65941, /* str; filled by libplix_query_data (LIBPLIX_DT_MCU_INFO) */
  LIBPLIX_PARAM_SCRIPT_NUMBER = 65942, /* int; read by libplix_query_data */
  LIBPLIX_PARAM_SCRIPT_EMBEDDED = 65943, /* bool; filled by libplix_query_data (LIBPLIX_DT_SCRIPTS_INFO), libplix_read_next_record (LIBPLIX_RT_SCRIPTS_INFO) */
  LIBPLIX_PARAM_OVERWRITE = 65944, /* bool; read by libplix_upload_picture_cliche, libplix_upload_picture_from_file, libplix_upload_pixel_buffer, libplix_upload_pixel_buffer_cliche */
  LIBPLIX_PARAM_LAST_SUCCESS_FNM_UPDATE_KEYS_DATE_TIME = 66436, /* datetime; filled by libplix_fn_query_data (LIBPLIX_FNDT_FNM_KEYS_UPDATE_DATE_TIME) */
  LIBPLIX_PARAM_LAST_ATTEMPTION_FNM_UPDATE_KEYS_DATE_TIME = 66437, /* datetime; filled by libplix_fn_query_data (LIBPLIX_FNDT_FNM_KEYS_UPDATE_DATE_TIME) */
  LIBPLIX_PARAM_COUNT_ATTEMPTION_FNM_UPDATE_KEYS = 66438 /* unused by this driver */
} libplix_param;

/* Values of enumerated parameters. */
/* tag 1057 */
typedef enum {
  LIBPLIX_AT_NONE = 0,
  LIBPLIX_AT_BANK_PAYING_AGENT = 1,
  LIBPLIX_AT_BANK_PAYING_SUBAGENT = 2,
  LIBPLIX_AT_PAYING_AGENT = 4,
  LIBPLIX_AT_PAYING_SUBAGENT = 8,
  LIBPLIX_AT_ATTORNEY = 16,
  LIBPLIX_AT_COMMISSION_AGENT = 32,
  LIBPLIX_AT_ANOTHER = 64
} libplix_agent_type;

/* tag 1062 */
typedef enum {
  LIBPLIX_TT_DEFAULT = 0,
  LIBPLIX_TT_OSN = 1,
  LIBPLIX_TT_USN_INCOME = 2,
  LIBPLIX_TT_USN_INCOME_OUTCOME = 4,
  LIBPLIX_TT_ENVD = 8,
  LIBPLIX_TT_ESN = 16,
  LIBPLIX_TT_PATENT = 32
} libplix_taxation_type;

/* tag 2105 */
typedef enum {
  LIBPLIX_ORR_CORRECT = 0,
  LIBPLIX_ORR_INCORRECT = 1,
  LIBPLIX_ORR_UNRECOGNIZED = 2
} libplix_marking_request_result;

/* tag 2109 */
typedef enum {
  LIBPLIX_OIS_ESTIMATED_STATUS_CORRECT = 1,
  LIBPLIX_OIS_ESTIMATED_STATUS_INCORRECT = 2,
  LIBPLIX_OIS_SALE_STOPPED = 3
} libplix_marking_item_status;

/* LIBPLIX_PARAM_TEXT_WRAP */
typedef enum {
  LIBPLIX_TW_NONE = 0,
  LIBPLIX_TW_WORDS = 1,
  LIBPLIX_TW_CHARS = 2
} libplix_text_wrap;

/* LIBPLIX_PARAM_ALIGNMENT */
typedef enum {
  LIBPLIX_ALIGNMENT_LEFT = 0,
  LIBPLIX_ALIGNMENT_CENTER = 1,
  LIBPLIX_ALIGNMENT_RIGHT = 2
} libplix_alignment;

/* LIBPLIX_PARAM_RECEIPT_TYPE */
typedef enum {
  LIBPLIX_RT_CLOSED = 0,
  LIBPLIX_RT_SELL = 1,
  LIBPLIX_RT_SELL_RETURN = 2,
  LIBPLIX_RT_BUY = 4,
  LIBPLIX_RT_BUY_RETURN = 5,
  LIBPLIX_RT_SELL_CORRECTION = 7,
  LIBPLIX_RT_SELL_RETURN_CORRECTION = 8,
  LIBPLIX_RT_BUY_CORRECTION = 9,
  LIBPLIX_RT_BUY_RETURN_CORRECTION = 10
} libplix_receipt_type;

/* LIBPLIX_PARAM_REPORT_TYPE */
typedef enum {
  LIBPLIX_RT_CLOSE_SHIFT = 0,
  LIBPLIX_RT_X = 1,
  LIBPLIX_RT_LAST_DOCUMENT = 2,
  LIBPLIX_RT_OFD_EXCHANGE_STATUS = 3,
  LIBPLIX_RT_KKT_DEMO = 4,
  LIBPLIX_RT_KKT_INFO = 5,
  LIBPLIX_RT_OFD_TEST = 6,
  LIBPLIX_RT_FN_DOC_BY_NUMBER = 7,
  LIBPLIX_RT_QUANTITY = 8,
  LIBPLIX_RT_DEPARTMENTS = 9,
  LIBPLIX_RT_OPERATORS = 10,
  LIBPLIX_RT_HOURS = 11,
  LIBPLIX_RT_FN_REGISTRATIONS = 12,
  LIBPLIX_RT_FN_SHIFT_TOTAL_COUNTERS = 13,
  LIBPLIX_RT_FN_TOTAL_COUNTERS = 14,
  LIBPLIX_RT_FN_NOT_SENT_DOCUMENTS_COUNTERS = 15,
  LIBPLIX_RT_COMMODITIES_BY_TAXATION_TYPES = 16,
  LIBPLIX_RT_COMMODITIES_BY_DEPARTMENTS = 17,
  LIBPLIX_RT_COMMODITIES_BY_SUMS = 18,
  LIBPLIX_RT_START_SERVICE = 19,
  LIBPLIX_RT_DISCOUNTS = 20,
  LIBPLIX_RT_JOURNAL_DOCUMENT_BY_NUMBERS = 21,
  LIBPLIX_RT_JOURNAL_DOCUMENT_BY_SHIFTS = 22,
  LIBPLIX_RT_CLOSE_SHIFT_REPORTS = 23,
  LIBPLIX_RT_CLICHE_PICTURES = 24
} libplix_report_type;

/* LIBPLIX_PARAM_CUT_TYPE */
typedef enum {
  LIBPLIX_CT_FULL = 0,
  LIBPLIX_CT_PART = 1
} libplix_cut_type;

/* LIBPLIX_PARAM_PAYMENT_TYPE */
typedef enum {
  LIBPLIX_PT_CASH = 0,
  LIBPLIX_PT_ELECTRONICALLY = 1,
  LIBPLIX_PT_PREPAID = 2,
  LIBPLIX_PT_CREDIT = 3,
  LIBPLIX_PT_OTHER = 4,
  LIBPLIX_PT_6 = 5,
  LIBPLIX_PT_7 = 6,
  LIBPLIX_PT_8 = 7,
  LIBPLIX_PT_9 = 8,
  LIBPLIX_PT_10 = 9,
  LIBPLIX_PT_ADD_INFO = 10
} libplix_payment_type;

/* LIBPLIX_PARAM_TAX_TYPE */
typedef enum {
  LIBPLIX_TAX_DEPARTMENT = 0,
  LIBPLIX_TAX_VAT18 = 1,
  LIBPLIX_TAX_VAT10 = 2,
  LIBPLIX_TAX_VAT118 = 3,
  LIBPLIX_TAX_VAT110 = 4,
  LIBPLIX_TAX_VAT0 = 5,
  LIBPLIX_TAX_NO = 6,
  LIBPLIX_TAX_VAT20 = 7,
  LIBPLIX_TAX_VAT120 = 8,
  LIBPLIX_TAX_VAT5 = 9,
  LIBPLIX_TAX_VAT7 = 10,
  LIBPLIX_TAX_VAT105 = 11,
  LIBPLIX_TAX_VAT107 = 12,
  LIBPLIX_TAX_VAT22 = 13,
  LIBPLIX_TAX_VAT122 = 14,
  LIBPLIX_TAX_INVALID = 15
} libplix_tax_type;

/* LIBPLIX_PARAM_TAX_MODE */
typedef enum {
  LIBPLIX_TM_POSITION = 0,
  LIBPLIX_TM_UNIT = 1
} libplix_tax_mode;

/* LIBPLIX_PARAM_BARCODE_TYPE */
typedef enum {
  LIBPLIX_BT_EAN_8 = 0,
  LIBPLIX_BT_EAN_13 = 1,
  LIBPLIX_BT_UPC_A = 2,
  LIBPLIX_BT_UPC_E = 3,
  LIBPLIX_BT_CODE_39 = 4,
  LIBPLIX_BT_CODE_93 = 5,
  LIBPLIX_BT_CODE_128 = 6,
  LIBPLIX_BT_CODABAR = 7,
  LIBPLIX_BT_ITF = 8,
  LIBPLIX_BT_ITF_14 = 9,
  LIBPLIX_BT_GS1_128 = 10,
  LIBPLIX_BT_QR = 11,
  LIBPLIX_BT_PDF417 = 12,
  LIBPLIX_BT_AZTEC = 13,
  LIBPLIX_BT_CODE_39_EXTENDED = 14
} libplix_barcode_type;

/* LIBPLIX_PARAM_BARCODE_CORRECTION */
typedef enum {
  LIBPLIX_BC_DEFAULT = 0,
  LIBPLIX_BC_0 = 1,
  LIBPLIX_BC_1 = 2,
  LIBPLIX_BC_2 = 3,
  LIBPLIX_BC_3 = 4,
  LIBPLIX_BC_4 = 5,
  LIBPLIX_BC_5 = 6,
  LIBPLIX_BC_6 = 7,
  LIBPLIX_BC_7 = 8,
  LIBPLIX_BC_8 = 9
} libplix_barcode_correction;

/* LIBPLIX_PARAM_DATA_TYPE */
typedef enum {
  LIBPLIX_DT_STATUS = 0,
  LIBPLIX_DT_CASH_SUM = 1,
  LIBPLIX_DT_UNIT_VERSION = 2,
  LIBPLIX_DT_PICTURE_INFO = 3,
  LIBPLIX_DT_REGISTRATIONS_SUM = 5,
  LIBPLIX_DT_REGISTRATIONS_COUNT = 6,
  LIBPLIX_DT_PAYMENT_SUM = 7,
  LIBPLIX_DT_CASHIN_SUM = 8,
  LIBPLIX_DT_CASHIN_COUNT = 9,
  LIBPLIX_DT_CASHOUT_SUM = 10,
  LIBPLIX_DT_CASHOUT_COUNT = 11,
  LIBPLIX_DT_REVENUE = 12,
  LIBPLIX_DT_DATE_TIME = 13,
  LIBPLIX_DT_SHIFT_STATE = 14,
  LIBPLIX_DT_RECEIPT_STATE = 15,
  LIBPLIX_DT_SERIAL_NUMBER = 16,
  LIBPLIX_DT_MODEL_INFO = 17,
  LIBPLIX_DT_RECEIPT_LINE_LENGTH = 18,
  LIBPLIX_DT_CUTTER_RESOURCE = 19,
  LIBPLIX_DT_STEP_RESOURCE = 20,
  LIBPLIX_DT_TERMAL_RESOURCE = 21,
  LIBPLIX_DT_ENVD_MODE = 22,
  LIBPLIX_DT_SHIFT_TAX_SUM = 23,
  LIBPLIX_DT_RECEIPT_TAX_SUM = 24,
  LIBPLIX_DT_NON_NULLABLE_SUM = 25,
  LIBPLIX_DT_RECEIPT_COUNT = 26,
  LIBPLIX_DT_CANCELLATION_COUNT_ALL = 27,
  LIBPLIX_DT_CANCELLATION_SUM = 28,
  LIBPLIX_DT_CANCELLATION_SUM_ALL = 29,
  LIBPLIX_DT_POWER_SOURCE_STATE = 30,
  LIBPLIX_DT_CANCELLATION_COUNT = 31,
  LIBPLIX_DT_NON_NULLABLE_SUM_BY_PAYMENTS = 32,
  LIBPLIX_DT_PRINTER_TEMPERATURE = 33,
  LIBPLIX_DT_FATAL_STATUS = 34,
  LIBPLIX_DT_MAC_ADDRESS = 35,
  LIBPLIX_DT_DEVICE_UPTIME = 36,
  LIBPLIX_DT_RECEIPT_BYTE_COUNT = 37,
  LIBPLIX_DT_DISCOUNT_AND_SURCHARGE_SUM = 38,
  LIBPLIX_DT_LK_USER_CODE = 39,
  LIBPLIX_DT_LAST_SENT_OFD_DOCUMENT_DATE_TIME = 40,
  LIBPLIX_DT_SHORT_STATUS = 41,
  LIBPLIX_DT_PICTURES_ARRAY_INFO = 42,
  LIBPLIX_DT_ETHERNET_INFO = 43,
  LIBPLIX_DT_SCRIPTS_INFO = 44,
  LIBPLIX_DT_SHIFT_TOTALS = 45,
  LIBPLIX_DT_WIFI_INFO = 46,
  LIBPLIX_DT_FONT_INFO = 47,
  LIBPLIX_DT_LAST_SENT_ISM_NOTICE_DATE_TIME = 49,
  LIBPLIX_DT_MCU_INFO = 50,
  LIBPLIX_DT_MODULE_ADDRESS = 51,
  LIBPLIX_DT_CACHE_REQUISITES = 52,
  LIBPLIX_DT_DEPARTMENT_SUM = 53,
  LIBPLIX_DT_MCU_TEMPERATURE = 54,
  LIBPLIX_DT_AVAILABLE_OPERATIONS = 55,
  LIBPLIX_DT_PATTERN_PARAMETERS = 56,
  LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH = 57
} libplix_data_type;

/* LIBPLIX_PARAM_DATA_TYPE of libplix_flash_firmware */
typedef enum {
  LIBPLIX_FWT_FIRMWARE = 0,
  LIBPLIX_FWT_SCRIPTS = 2
} libplix_firmware_type;

/* LIBPLIX_PARAM_SHIFT_STATE */
typedef enum {
  LIBPLIX_SS_CLOSED = 0,
  LIBPLIX_SS_OPENED = 1,
  LIBPLIX_SS_EXPIRED = 2
} libplix_shift_state;

/* LIBPLIX_PARAM_UNIT_TYPE */
typedef enum {
  LIBPLIX_UT_FIRMWARE = 0,
  LIBPLIX_UT_CONFIGURATION = 1,
  LIBPLIX_UT_TEMPLATES = 2,
  LIBPLIX_UT_CONTROL_UNIT = 3,
  LIBPLIX_UT_BOOT = 4
} libplix_unit_type;

/* LIBPLIX_PARAM_COUNTER_TYPE */
typedef enum {
  LIBPLIX_CT_ROLLUP = 0,
  LIBPLIX_CT_RESETTABLE = 1
} libplix_counter_type;

/* LIBPLIX_PARAM_STEP_COUNTER_TYPE */
typedef enum {
  LIBPLIX_SCT_OVERALL = 0,
  LIBPLIX_SCT_FORWARD = 1
} libplix_step_counter_type;

/* LIBPLIX_PARAM_FN_DATA_TYPE */
typedef enum {
  LIBPLIX_FNDT_TAG_VALUE = 0,
  LIBPLIX_FNDT_OFD_EXCHANGE_STATUS = 1,
  LIBPLIX_FNDT_FN_INFO = 2,
  LIBPLIX_FNDT_LAST_REGISTRATION = 3,
  LIBPLIX_FNDT_LAST_RECEIPT = 4,
  LIBPLIX_FNDT_LAST_DOCUMENT = 5,
  LIBPLIX_FNDT_SHIFT = 6,
  LIBPLIX_FNDT_FFD_VERSIONS = 7,
  LIBPLIX_FNDT_VALIDITY = 8,
  LIBPLIX_FNDT_REG_INFO = 9,
  LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT = 10,
  LIBPLIX_FNDT_ERRORS = 11,
  LIBPLIX_FNDT_TICKET_BY_DOC_NUMBER = 12,
  LIBPLIX_FNDT_DOCUMENT_BY_NUMBER = 13,
  LIBPLIX_FNDT_REGISTRATION_TLV = 14,
  LIBPLIX_FNDT_ERROR_DETAIL = 15,
  LIBPLIX_FNDT_VALIDITY_DAYS = 16,
  LIBPLIX_FNDT_FREE_MEMORY = 17,
  LIBPLIX_FNDT_TOTALS = 18,
  LIBPLIX_FNDT_ISM_ERRORS = 19,
  LIBPLIX_FNDT_ISM_EXCHANGE_STATUS = 20,
  LIBPLIX_FNDT_MARKING_MODE_STATUS = 21,
  LIBPLIX_FNDT_CHECK_MARK_TIME = 22,
  LIBPLIX_FNDT_RECEIPT_SIZE = 23,
  LIBPLIX_FNDT_NOTIFICATION_STATUS = 24,
  LIBPLIX_FNDT_FNM_KEYS_UPDATE_DATE_TIME = 25
} libplix_fn_data_type;

/* LIBPLIX_PARAM_FFD_VERSION */
typedef enum {
  LIBPLIX_FFD_UNKNOWN = 0,
  LIBPLIX_FFD_1_0 = 100,
  LIBPLIX_FFD_1_0_5 = 105,
  LIBPLIX_FFD_1_1 = 110,
  LIBPLIX_FFD_1_2 = 120
} libplix_ffd_version;

/* LIBPLIX_PARAM_FN_TYPE */
typedef enum {
  LIBPLIX_FNT_DEBUG = 0,
  LIBPLIX_FNT_RELEASE = 1,
  LIBPLIX_FNT_UNKNOWN = 2
} libplix_fn_type;

/* LIBPLIX_PARAM_FN_OPERATION_TYPE */
typedef enum {
  LIBPLIX_FNOP_REGISTRATION = 0,
  LIBPLIX_FNOP_CHANGE_FN = 1,
  LIBPLIX_FNOP_CHANGE_PARAMETERS = 2,
  LIBPLIX_FNOP_CLOSE_ARCHIVE = 3
} libplix_fn_operation_type;

/* LIBPLIX_PARAM_FN_STATE */
typedef enum {
  LIBPLIX_FNS_INITIAL = 0,
  LIBPLIX_FNS_CONFIGURED = 1,
  LIBPLIX_FNS_FISCAL_MODE = 3,
  LIBPLIX_FNS_POSTFISCAL_MODE = 7,
  LIBPLIX_FNS_ACCESS_ARCHIVE = 15
} libplix_fn_state;

/* LIBPLIX_PARAM_POWER_SOURCE_TYPE */
typedef enum {
  LIBPLIX_PST_POWER_SUPPLY = 0,
  LIBPLIX_PST_RTC_BATTERY = 1,
  LIBPLIX_PST_BATTERY = 2
} libplix_power_source_type;

/* LIBPLIX_PARAM_RECORDS_TYPE */
typedef enum {
  LIBPLIX_RT_LAST_DOCUMENT_LINES = 0,
  LIBPLIX_RT_FN_DOCUMENT_TLVS = 1,
  LIBPLIX_RT_EXEC_USER_SCRIPT = 2,
  LIBPLIX_RT_FIRMWARE = 3,
  LIBPLIX_RT_FN_REGISTRATION_TLVS = 5,
  LIBPLIX_RT_PARSE_COMPLEX_ATTR = 6,
  LIBPLIX_RT_FN_SUM_COUNTERS = 7,
  LIBPLIX_RT_FN_QUANTITY_COUNTERS = 8,
  LIBPLIX_RT_FN_UNSENT_DOCS_COUNTERS = 9,
  LIBPLIX_RT_SETTINGS = 10,
  LIBPLIX_RT_RUN_COMMAND = 11,
  LIBPLIX_RT_SCRIPTS_INFO = 12
} libplix_records_type;

/* LIBPLIX_PARAM_NOMENCLATURE_TYPE */
typedef enum {
  LIBPLIX_NT_FURS = 0,
  LIBPLIX_NT_MEDICINES = 1,
  LIBPLIX_NT_TOBACCO = 2,
  LIBPLIX_NT_SHOES = 3
} libplix_nomenclature_type;

/* LIBPLIX_PARAM_FN_DOCUMENT_TYPE */
typedef enum {
  LIBPLIX_FN_DOC_REGISTRATION = 1,
  LIBPLIX_FN_DOC_OPEN_SHIFT = 2,
  LIBPLIX_FN_DOC_RECEIPT = 3,
  LIBPLIX_FN_DOC_BSO = 4,
  LIBPLIX_FN_DOC_CLOSE_SHIFT = 5,
  LIBPLIX_FN_DOC_CLOSE_FN = 6,
  LIBPLIX_FN_DOC_OPERATOR_CONFIRMATION = 7,
  LIBPLIX_FN_DOC_REREGISTRATION = 11,
  LIBPLIX_FN_DOC_EXCHANGE_STATUS = 21,
  LIBPLIX_FN_DOC_CORRECTION = 31,
  LIBPLIX_FN_DOC_BSO_CORRECTION = 41
} libplix_fn_document_type;

/* LIBPLIX_PARAM_USER_MEMORY_OPERATION */
typedef enum {
  LIBPLIX_UMO_GET_SIZE = 0,
  LIBPLIX_UMO_READ_DATA = 1,
  LIBPLIX_UMO_WRITE_DATA = 2,
  LIBPLIX_UMO_READ_STRING = 3,
  LIBPLIX_UMO_WRITE_STRING = 4,
  LIBPLIX_UMO_COMMIT = 5
} libplix_user_memory_operation_type;

/* LIBPLIX_PARAM_DEFER */
typedef enum {
  LIBPLIX_DEFER_NONE = 0,
  LIBPLIX_DEFER_PRE = 1,
  LIBPLIX_DEFER_POST = 2,
  LIBPLIX_DEFER_OVERLAY = 3
} libplix_defer_type;

/* LIBPLIX_PARAM_TAG_TYPE */
typedef enum {
  LIBPLIX_TAG_TYPE_STLV = 0,
  LIBPLIX_TAG_TYPE_STRING = 1,
  LIBPLIX_TAG_TYPE_ARRAY = 2,
  LIBPLIX_TAG_TYPE_FVLN = 3,
  LIBPLIX_TAG_TYPE_BITS = 4,
  LIBPLIX_TAG_TYPE_BYTE = 5,
  LIBPLIX_TAG_TYPE_VLN = 6,
  LIBPLIX_TAG_TYPE_UINT_16 = 7,
  LIBPLIX_TAG_TYPE_UINT_32 = 8,
  LIBPLIX_TAG_TYPE_UNIX_TIME = 9,
  LIBPLIX_TAG_TYPE_BOOL = 10
} libplix_tag_type;

/* LIBPLIX_PARAM_SCRIPT_TYPE */
typedef enum {
  LIBPLIX_SCRIPT_EXECUTABLE = 0,
  LIBPLIX_SCRIPT_JSON = 1,
  LIBPLIX_SCRIPT_SETTINGS = 2,
  LIBPLIX_SCRIPT_LIBRARY = 3
} libplix_script_type;

/* LIBPLIX_PARAM_UC_LAYER_1 */
typedef enum {
  LIBPLIX_UCL_UNUSED = 0,
  LIBPLIX_UCL_RECEIPT_TYPE = 1,
  LIBPLIX_UCL_TAXATION_TYPE = 2,
  LIBPLIX_UCL_TAX_TYPE = 3,
  LIBPLIX_UCL_PRODUCT_TYPE = 4,
  LIBPLIX_UCL_PAYMENT_METHOD = 5,
  LIBPLIX_UCL_USER_3 = 6,
  LIBPLIX_UCL_USER_4 = 7,
  LIBPLIX_UCL_USER_5 = 8,
  LIBPLIX_UCL_USER_6 = 9
} libplix_uc_layer_1;

/* LIBPLIX_PARAM_FN_COUNTERS_TYPE */
typedef enum {
  LIBPLIX_FNCT_SHIFT = 0,
  LIBPLIX_FNCT_NON_NULLABLE = 1
} libplix_fn_counters_type;

/* LIBPLIX_PARAM_MARKING_CODE_TYPE */
typedef enum {
  LIBPLIX_MCT12_UNKNOWN = 0,
  LIBPLIX_MCT12_SHORT = 1,
  LIBPLIX_MCT12_88_CHECK = 2,
  LIBPLIX_MCT12_44_NO_CHECK = 3,
  LIBPLIX_MCT12_44_CHECK = 4,
  LIBPLIX_MCT12_4_NO_CHECK = 5,
  LIBPLIX_MCT12_AUTO = 256
} libplix_marking_code_type;

/* LIBPLIX_PARAM_SETTING_TYPE */
typedef enum {
  LIBPLIX_ST_NUMBER = 0,
  LIBPLIX_ST_STRING = 1,
  LIBPLIX_ST_BOOL = 2
} libplix_setting_type;

/* LIBPLIX_PARAM_MARKING_CODE_STATUS */
typedef enum {
  LIBPLIX_MES_PIECE_SOLD = 1,
  LIBPLIX_MES_DRY_FOR_SALE = 2,
  LIBPLIX_MES_PIECE_RETURN = 3,
  LIBPLIX_MES_DRY_RETURN = 4,
  LIBPLIX_MES_PIECE_FOR_SALE = 5,
  LIBPLIX_MES_DRY_SOLD = 6,
  LIBPLIX_MES_UNCHANGED = 255
} libplix_marking_code_status;

/* LIBPLIX_PARAM_MARKING_CODE_OFFLINE_VALIDATION_ERROR */
typedef enum {
  LIBPLIX_CER_CHECKED = 0,
  LIBPLIX_CER_TYPE_INCORRECT = 1,
  LIBPLIX_CER_NO_KEYS = 2,
  LIBPLIX_CER_NO_GS1 = 3,
  LIBPLIX_CER_OTHER = 4
} libplix_marking_code_offline_validation_error;

/* LIBPLIX_PARAM_MEASUREMENT_UNIT */
typedef enum {
  LIBPLIX_IU_PIECE = 0,
  LIBPLIX_IU_GRAM = 10,
  LIBPLIX_IU_KILOGRAM = 11,
  LIBPLIX_IU_TON = 12,
  LIBPLIX_IU_CENTIMETER = 20,
  LIBPLIX_IU_DECIMETER = 21,
  LIBPLIX_IU_METER = 22,
  LIBPLIX_IU_SQUARE_CENTIMETER = 30,
  LIBPLIX_IU_SQUARE_DECIMETER = 31,
  LIBPLIX_IU_SQUARE_METER = 32,
  LIBPLIX_IU_MILLILITER = 40,
  LIBPLIX_IU_LITER = 41,
  LIBPLIX_IU_CUBIC_METER = 42,
  LIBPLIX_IU_KILOWATT_HOUR = 50,
  LIBPLIX_IU_GKAL = 51,
  LIBPLIX_IU_DAY = 70,
  LIBPLIX_IU_HOUR = 71,
  LIBPLIX_IU_MINUTE = 72,
  LIBPLIX_IU_SECOND = 73,
  LIBPLIX_IU_KILOBYTE = 80,
  LIBPLIX_IU_MEGABYTE = 81,
  LIBPLIX_IU_GIGABYTE = 82,
  LIBPLIX_IU_TERABYTE = 83,
  LIBPLIX_IU_OTHER = 255
} libplix_measurement_unit;

/* LIBPLIX_PARAM_MARKING_MODE_CHECKING_STATUS */
typedef enum {
  LIBPLIX_MCS_BLOCK = 0,
  LIBPLIX_MCS_NO_MARK_FOR_CHECK = 1,
  LIBPLIX_MCS_MARK_RECEIVE_B1 = 2,
  LIBPLIX_MCS_MARK_STATE_QUERY_B5 = 3,
  LIBPLIX_MCS_MARK_STATE_ANSWER_B6 = 4
} libplix_marking_mode_checking_status;

/* LIBPLIX_PARAM_NOTICE_FREE_MEMORY */
typedef enum {
  LIBPLIX_NFM_LESS_50_PERCENT = 0,
  LIBPLIX_NFM_FROM_50_TO_80_PERCENT = 1,
  LIBPLIX_NFM_FROM_80_TO_90_PERCENT = 2,
  LIBPLIX_NFM_MORE_90_PERCENT = 3,
  LIBPLIX_NFM_OUT_OF_MEMORY = 4
} libplix_notice_free_memory;

/* LIBPLIX_PARAM_DOCUMENT_TYPE */
typedef enum {
  LIBPLIX_DT_CLOSED = 0,
  LIBPLIX_DT_RECEIPT_SELL = 1,
  LIBPLIX_DT_RECEIPT_SELL_RETURN = 2,
  LIBPLIX_DT_RECEIPT_BUY = 3,
  LIBPLIX_DT_RECEIPT_BUY_RETURN = 4,
  LIBPLIX_DT_OPEN_SHIFT = 5,
  LIBPLIX_DT_CLOSE_SHIFT = 6,
  LIBPLIX_DT_REGISTRATION = 7,
  LIBPLIX_DT_CLOSE_ARCHIVE = 8,
  LIBPLIX_DT_OFD_EXCHANGE_STATUS = 11,
  LIBPLIX_DT_RECEIPT_SELL_CORRECTION = 12,
  LIBPLIX_DT_RECEIPT_SELL_RETURN_CORRECTION = 13,
  LIBPLIX_DT_RECEIPT_BUY_CORRECTION = 14,
  LIBPLIX_DT_RECEIPT_BUY_RETURN_CORRECTION = 15,
  LIBPLIX_DT_DOCUMENT_SERVICE = 20,
  LIBPLIX_DT_DOCUMENT_COPY = 21
} libplix_document_type;

/* LIBPLIX_PARAM_MARK_CHECKING_STATUS_IN_CASH */
typedef enum {
  LIBPLIX_MCS_NOT_EXECUTED = 0,
  LIBPLIX_MCS_EXECUTED = 1,
  LIBPLIX_MCS_IS_OVER = 2,
  LIBPLIX_MCS_RESULT_IS_RECIEVED = 3
} libplix_mark_checking_status_in_cash;

/* LIBPLIX_PARAM_MARK_CHECKING_TYPE_IN_CASH */
typedef enum {
  LIBPLIX_MCT_AUTONOMOUS = 0,
  LIBPLIX_MCT_WAIT_FOR_RESULT = 1,
  LIBPLIX_MCT_RESULT_NOT_WAIT = 2,
  LIBPLIX_MCT_QUERY_NOT_SEND = 3,
  LIBPLIX_MCT_QUERY_NOT_FORM = 4
} libplix_mark_checking_type_in_cash;

/* LIBPLIX_PARAM_MARK_CHECKING_STAGE_IN_CASH */
typedef enum {
  LIBPLIX_MCST_WAITING_FOR_TASK = 0,
  LIBPLIX_MCST_OPENING_CONNECTION = 1,
  LIBPLIX_MCST_SENDING = 2,
  LIBPLIX_MCST_WAITING_FOR_RESULT = 3,
  LIBPLIX_MCST_GETTING_RESULT = 4,
  LIBPLIX_MCST_DECODE_RESULT = 5,
  LIBPLIX_MCST_TASK_IS_OVER = 6,
  LIBPLIX_MCST_WAITING_FOR_REPEAT = 7
} libplix_mark_checking_stage_in_cash;

/* LIBPLIX_PARAM_DEVICE_PLATFORM_VERSION */
typedef enum {
  LIBPLIX_PLATFORM_UNKNOWN = 0,
  LIBPLIX_PLATFORM_25 = 25,
  LIBPLIX_PLATFORM_50 = 50
} libplix_device_platform_version;

/* LIBPLIX_PARAM_REGISTRATION_POSITION_FORM */
typedef enum {
  LIBPLIX_RPF_ELECTRONIC_AND_PRINT = 0,
  LIBPLIX_RPF_ONLY_ELECTRONIC = 1,
  LIBPLIX_RPF_ONLY_PRINT = 2
} libplix_registration_position_form;

/* LIBPLIX_PARAM_PRINT_ENTITY_TYPE */
typedef enum {
  LIBPLIX_PET_STRINGS = 0,
  LIBPLIX_PET_PICTURES = 1,
  LIBPLIX_PET_FISCAL_DOCUMENT = 2
} libplix_print_entity_type;

/* Marking code kinds of the marking-code request (other, EGAIS 2.0, EGAIS 3.0). */
typedef enum {
  LIBPLIX_MCT_OTHER = 0,
  LIBPLIX_MCT_EGAIS_20 = 1,
  LIBPLIX_MCT_EGAIS_30 = 2
} libplix_marking_code_kind;

/* Universal counters: layer flags. */
typedef enum {
  LIBPLIX_UCF_CALC_SUMS = 1,
  LIBPLIX_UCF_CALC_QUANTITIES = 2,
  LIBPLIX_UCF_CALC_SUMS_OTHERS = 4,
  LIBPLIX_UCF_CALC_QUANTITIES_OTHERS = 8
} libplix_uc_flags;

/* Universal counters: the layer value that stands for "all others" (all 32 bits set). */
#define LIBPLIX_UC_OTHERS 0xFFFFFFFFu

/* Log levels of libplix_log_write. */
typedef enum {
  LIBPLIX_LOG_ERROR = 0,
  LIBPLIX_LOG_WARN = 1,
  LIBPLIX_LOG_INFO = 2,
  LIBPLIX_LOG_DEBUG = 3
} libplix_log_level;

/* Parent kinds of libplix_show_properties. */
typedef enum {
  LIBPLIX_GUI_PARENT_NATIVE = 0,
  LIBPLIX_GUI_PARENT_QT = 1
} libplix_gui_parent;

/* The port enumerations below; driver units that carried their own copy
 * before this header was complete test this to skip it. */
#define LIBPLIX_PORT_ENUMS_DEFINED

/* Settings: port kinds (LIBPLIX_SETTING_PORT). */
typedef enum {
  LIBPLIX_PORT_COM = 0,
  LIBPLIX_PORT_USB = 1,
  LIBPLIX_PORT_TCPIP = 2,
  LIBPLIX_PORT_BLUETOOTH = 3
} libplix_port;

/* Settings: serial speeds (LIBPLIX_SETTING_BAUDRATE), the rates themselves. */
typedef enum {
  LIBPLIX_PORT_BR_1200 = 1200,
  LIBPLIX_PORT_BR_2400 = 2400,
  LIBPLIX_PORT_BR_4800 = 4800,
  LIBPLIX_PORT_BR_9600 = 9600,
  LIBPLIX_PORT_BR_19200 = 19200,
  LIBPLIX_PORT_BR_38400 = 38400,
  LIBPLIX_PORT_BR_57600 = 57600,
  LIBPLIX_PORT_BR_115200 = 115200,
  LIBPLIX_PORT_BR_230400 = 230400,
  LIBPLIX_PORT_BR_460800 = 460800,
  LIBPLIX_PORT_BR_921600 = 921600
} libplix_baudrate;

/* Settings: data bits (LIBPLIX_SETTING_BITS). */
typedef enum {
  LIBPLIX_PORT_BITS_7 = 7,
  LIBPLIX_PORT_BITS_8 = 8
} libplix_bits;

/* Settings: parity (LIBPLIX_SETTING_PARITY). */
typedef enum {
  LIBPLIX_PORT_PARITY_NO = 0,
  LIBPLIX_PORT_PARITY_ODD = 1,
  LIBPLIX_PORT_PARITY_EVEN = 2,
  LIBPLIX_PORT_PARITY_MARK = 3,
  LIBPLIX_PORT_PARITY_SPACE = 4
} libplix_parity;

/* Settings: stop bits (LIBPLIX_SETTING_STOPBITS). */
typedef enum {
  LIBPLIX_PORT_SB_1 = 0,
  LIBPLIX_PORT_SB_1_5 = 1,
  LIBPLIX_PORT_SB_2 = 2
} libplix_stopbits;

/* Settings: channel to the fiscal-data operator (LIBPLIX_SETTING_OFD_CHANNEL); AUTO is PROTO. */
typedef enum {
  LIBPLIX_OFD_CHANNEL_NONE = 0,
  LIBPLIX_OFD_CHANNEL_USB = 1,
  LIBPLIX_OFD_CHANNEL_PROTO = 2,
  LIBPLIX_OFD_CHANNEL_AUTO = 2
} libplix_ofd_channel;

/* Settings: silent reboot (LIBPLIX_SETTING_SILENT_REBOOT). */
typedef enum {
  LIBPLIX_SILENT_REBOOT_NO = 0,
  LIBPLIX_SILENT_REBOOT_AFTER_SESSION_CLOSE = 1,
  LIBPLIX_SILENT_REBOOT_BEFORE_SESSION_OPEN = 2
} libplix_silent_reboot;

/* Settings: merging of receipt items (LIBPLIX_SETTING_MERGE_RECEIPT_ITEMS). */
typedef enum {
  LIBPLIX_MERGE_RECEIPT_NO = 0,
  LIBPLIX_MERGE_RECEIPT_ALL = 1,
  LIBPLIX_MERGE_RECEIPT_MARK_ONLY = 2
} libplix_merge_receipt_items;

/* Settings: time zone (LIBPLIX_SETTING_TIME_ZONE); zone N is UTC+(N+1). */
typedef enum {
  LIBPLIX_TIME_ZONE_DEVICE = 0,
  LIBPLIX_TIME_ZONE_1 = 1,
  LIBPLIX_TIME_ZONE_2 = 2,
  LIBPLIX_TIME_ZONE_3 = 3,
  LIBPLIX_TIME_ZONE_4 = 4,
  LIBPLIX_TIME_ZONE_5 = 5,
  LIBPLIX_TIME_ZONE_6 = 6,
  LIBPLIX_TIME_ZONE_7 = 7,
  LIBPLIX_TIME_ZONE_8 = 8,
  LIBPLIX_TIME_ZONE_9 = 9,
  LIBPLIX_TIME_ZONE_10 = 10,
  LIBPLIX_TIME_ZONE_11 = 11
} libplix_time_zone;

/* Settings: models (LIBPLIX_SETTING_MODEL). */
typedef enum {
  LIBPLIX_MODEL_UNKNOWN = 0,
  LIBPLIX_MODEL_QUEN_48 = 48,
  LIBPLIX_MODEL_QUEN_50 = 50,
  LIBPLIX_MODEL_QUEN_57 = 57,
  LIBPLIX_MODEL_QUEN_61 = 61,
  LIBPLIX_MODEL_QUEN_62 = 62,
  LIBPLIX_MODEL_QUEN_63 = 63,
  LIBPLIX_MODEL_QUEN_64 = 64,
  LIBPLIX_MODEL_QUEN_66 = 66,
  LIBPLIX_MODEL_QUEN_67 = 67,
  LIBPLIX_MODEL_QUEN_69 = 69,
  LIBPLIX_MODEL_QUEN_70 = 70,
  LIBPLIX_MODEL_QUEN_72 = 72,
  LIBPLIX_MODEL_QUEN_75 = 75,
  LIBPLIX_MODEL_QUEN_76 = 76,
  LIBPLIX_MODEL_QUEN_77 = 77,
  LIBPLIX_MODEL_QUEN_78 = 78,
  LIBPLIX_MODEL_QUEN_80 = 80,
  LIBPLIX_MODEL_QUEN_81 = 81,
  LIBPLIX_MODEL_QUEN_82 = 82,
  LIBPLIX_MODEL_QUEN_84 = 84,
  LIBPLIX_MODEL_QUEN_86 = 86,
  LIBPLIX_MODEL_QUEN_87 = 87,
  LIBPLIX_MODEL_QUEN_89 = 89,
  LIBPLIX_MODEL_QUEN_90 = 90,
  LIBPLIX_MODEL_QUEN_91 = 91,
  LIBPLIX_MODEL_QUEN_93 = 93,
  LIBPLIX_MODEL_QUEN_94 = 94,
  LIBPLIX_MODEL_QUEN_95 = 95,
  LIBPLIX_MODEL_QUEN_96 = 96,
  LIBPLIX_MODEL_QUEN_97 = 97,
  LIBPLIX_MODEL_QUEN_98 = 98,
  LIBPLIX_MODEL_QUEN_99 = 99,
  LIBPLIX_MODEL_QUEN_AUTO = 500,
  LIBPLIX_MODEL_ANDROID_SERVICE = 99999
} libplix_model;

/* Keys of the driver settings (libplix_get_single_setting and the JSON settings text). */
#define LIBPLIX_SETTING_LIBRARY_PATH L"LibraryPath"
#define LIBPLIX_SETTING_MODEL L"Model"
#define LIBPLIX_SETTING_PORT L"Port"
#define LIBPLIX_SETTING_BAUDRATE L"BaudRate"
#define LIBPLIX_SETTING_BITS L"Bits"
#define LIBPLIX_SETTING_PARITY L"Parity"
#define LIBPLIX_SETTING_STOPBITS L"StopBits"
#define LIBPLIX_SETTING_IPADDRESS L"IPAddress"
#define LIBPLIX_SETTING_IPPORT L"IPPort"
#define LIBPLIX_SETTING_MACADDRESS L"MACAddress"
#define LIBPLIX_SETTING_COM_FILE L"ComFile"
#define LIBPLIX_SETTING_USB_DEVICE_PATH L"UsbDevicePath"
#define LIBPLIX_SETTING_BT_AUTOENABLE L"AutoEnableBluetooth"
#define LIBPLIX_SETTING_BT_AUTODISABLE L"AutoDisableBluetooth"
#define LIBPLIX_SETTING_ACCESS_PASSWORD L"AccessPassword"
#define LIBPLIX_SETTING_USER_PASSWORD L"UserPassword"
#define LIBPLIX_SETTING_OFD_CHANNEL L"OfdChannel"
#define LIBPLIX_SETTING_EXISTED_COM_FILES L"ExistedComFiles"
#define LIBPLIX_SETTING_SCRIPTS_PATH L"ScriptsPath"
#define LIBPLIX_SETTING_DOCUMENTS_JOURNAL_PATH L"DocumentsJournalPath"
#define LIBPLIX_SETTING_USE_DOCUMENTS_JOURNAL L"UseDocumentsJournal"
/* AutoReconnect (default true): the driver reconnects a broken link by itself.
 * With it on, a register that went away (switched off, cable pulled) makes
 * every following call wait about 40 s and then fail with
 * LIBPLIX_ERROR_NO_CONNECTION (2), while libplix_is_opened still answers 1.
 * After error 2 call libplix_close, then libplix_open once the register is
 * reachable again; keep such calls off threads that must not block. With
 * AutoReconnect false a broken link closes the port and the call fails at
 * once. */
#define LIBPLIX_SETTING_AUTO_RECONNECT L"AutoReconnect"
#define LIBPLIX_SETTING_INVERT_CASH_DRAWER_STATUS L"InvertCashDrawerStatus"
#define LIBPLIX_SETTING_REMOTE_SERVER_ADDR L"RemoteServerAddr"
#define LIBPLIX_SETTING_REMOTE_SERVER_CONNECTION_TIMEOUT L"RemoteServerConnectionTimeout"
#define LIBPLIX_SETTING_VALIDATE_MARK_WITH_FNM_ONLY L"ValidateMarksWithFnmOnly"
#define LIBPLIX_SETTING_AUTO_MEASUREMENT_UNIT L"AutoMeasurementUnit"
#define LIBPLIX_SETTING_SILENT_REBOOT L"SilentReboot"
#define LIBPLIX_SETTING_LOG_PATHS L"LogPaths"
#define LIBPLIX_SETTING_AUTO_TIME_SYNC L"AutoTimeSync"
#define LIBPLIX_SETTING_AUTO_TIME_SYNC_TIME L"AutoTimeSyncTime"
#define LIBPLIX_SETTING_MERGE_RECEIPT_ITEMS L"MergeReceiptItems"
#define LIBPLIX_SETTING_TIME_ZONE L"TimeZone"
#define LIBPLIX_SETTING_REMOTE_TIMEOUT L"RemoteTimeout"
#define LIBPLIX_SETTING_USE_COMMODITY_NAME_FOR_ADVANCE L"UseCommodityNameForAdvance"

/* Library and handles. */
/* Gives the library the Android application context; the first context given stays. Call once
 * before creating handles (no effect elsewhere). */
LIBPLIX_API void libplix_init_library(void *application_context);
/* Answers the library's version text ("major.minor.patch.tweak"), owned by the library. */
LIBPLIX_API const char *libplix_get_version_string(void);
/* Creates a handle and stores it in *handle. Answers 0, or -1 when handle is NULL. Needs no
 * connection. */
LIBPLIX_API int libplix_create(libplix_handle *handle);
/* Creates a handle with an id (ASCII letters, digits, '-', '_'; a leading '*' marks the assistant
 * program's own handle) that names its log files. Answers 0; -1 when handle is NULL; -2 for a
 * malformed id (nothing created). */
LIBPLIX_API int libplix_create_with_id(libplix_handle *handle, const wchar_t *id);
/* Closes and frees the handle and sets *handle to NULL. NULL is accepted. Never call it while
 * another thread uses the handle. */
LIBPLIX_API void libplix_destroy(libplix_handle *handle);
/* Sets the label the log shows for the handle's lines. Answers 0. */
LIBPLIX_API int libplix_change_label(libplix_handle handle, const wchar_t *label);
/* Writes a line to the driver's log category tag; level 0 error, 1 warning, 3 debug, any other
 * info. Answers 0, or -1 for a NULL or empty tag or a NULL message. */
LIBPLIX_API int libplix_log_write(const wchar_t *tag, int level, const wchar_t *message);
/* As libplix_log_write, into the handle's labelled log. */
LIBPLIX_API int libplix_log_write_ex(libplix_handle handle, const wchar_t *tag, int level, const wchar_t *message);
/* No settings dialog on this platform: always answers -1 with error LIBPLIX_ERROR_NOT_SUPPORTED
 * (11). */
LIBPLIX_API int libplix_show_properties(libplix_handle handle, int parent_type, void *parent);
/* Kept for compatibility: does nothing and answers 0. */
LIBPLIX_API int libplix_external_device_power_on(libplix_handle handle);
/* Kept for compatibility: does nothing and answers 0. */
LIBPLIX_API int libplix_external_device_power_off(libplix_handle handle);
/* Kept for compatibility: does nothing and answers 0. */
LIBPLIX_API int libplix_external_device_write_data(libplix_handle handle);
/* Kept for compatibility: does nothing and answers 0. */
LIBPLIX_API int libplix_external_device_read_data(libplix_handle handle);

/* Connection and the assistant's driver lock. */
/* Connects to the register with the handle's settings and runs its start-up. Answers 0, or -1:
 * error 1 while the assistant program holds the driver lock, else the port's or the device's error
 * (2 no connection, 3 port busy, 4 port unavailable, 9/10 settings). Opening an open handle
 * reconnects. See LIBPLIX_SETTING_AUTO_RECONNECT for a register that goes away later. */
LIBPLIX_API int libplix_open(libplix_handle handle);
/* Closes the connection. Answers 0 (also for a handle that is not open), -1 for a NULL handle. */
LIBPLIX_API int libplix_close(libplix_handle handle);
/* Answers 1 while the handle is open, else 0 (0 for a NULL handle). It tells the handle's state,
 * not that the register still answers: see LIBPLIX_SETTING_AUTO_RECONNECT. */
LIBPLIX_API int libplix_is_opened(libplix_handle handle);
/* Answers 1 when the connected register can merge equal receipt items (MergeReceiptItems), else 0
 * and the first reason into reason (cut to size, NULL allowed). */
LIBPLIX_API int libplix_validate_merge_position_support(libplix_handle handle, wchar_t *reason, int size);
/* Answers 1 while the assistant program holds the handle's driver lock (operations then wait or
 * fail with 1), else 0; -1 for a NULL handle. */
LIBPLIX_API int libplix_is_driver_locked(libplix_handle handle);

/* Last error. Text results: the length needed, terminator included. */
/* Answers the code of the last failed call on the handle (0, LIBPLIX_OK, when the last call
 * succeeded). Every operation clears it at its start. */
LIBPLIX_API int libplix_error_code(libplix_handle handle);
/* Copies the last error's text into value (at most size characters, always terminated; NULL
 * allowed) and answers the size it needs, terminator included: a result above size means the text
 * was cut. */
LIBPLIX_API int libplix_error_description(libplix_handle handle, wchar_t *value, int size);
/* As libplix_error_description, for the register's advice on the last error (often empty). */
LIBPLIX_API int libplix_error_recommendation(libplix_handle handle, wchar_t *value, int size);
/* Clears the handle's last error. */
LIBPLIX_API void libplix_reset_error(libplix_handle handle);

/* Settings. */
/* Replaces all settings with a JSON text (keys LIBPLIX_SETTING_*); an open handle reconnects with
 * them, and returns to the old settings when that fails. Answers 0, or -1 with error 9 (invalid
 * settings) or the reconnection's error. */
LIBPLIX_API int libplix_set_settings(libplix_handle handle, const wchar_t *settings);
/* Copies the settings in force as JSON text into settings (passwords included) and answers the size
 * it needs; -1 on error. */
LIBPLIX_API int libplix_get_settings(libplix_handle handle, wchar_t *settings, int size);
/* Copies one setting (key LIBPLIX_SETTING_*) as text and answers the size it needs; -1 for a NULL
 * key or buffer or size 0; 0 for a NULL handle. Shows a change not applied yet. */
LIBPLIX_API int libplix_get_single_setting(libplix_handle handle, const wchar_t *key, wchar_t *value, int size);
/* Changes one setting as text; it takes effect with libplix_apply_single_settings. */
LIBPLIX_API void libplix_set_single_setting(libplix_handle handle, const wchar_t *key, const wchar_t *value);
/* Applies the settings changed by libplix_set_single_setting; an open handle reconnects, and
 * returns to the old settings when that fails. Answers 0, or -1 with the reconnection's error. */
LIBPLIX_API int libplix_apply_single_settings(libplix_handle handle);

/* Parameters: input (printable and not), user, output. */
/* Setters: add an input parameter for the next operation (printed in the log; the non_printable
 * form keeps a secret out of the log, the user form sets a user attribute). An id set twice is
 * there twice. The next operation consumes them, whether it succeeds or fails. They need no
 * connection. A NULL text, or NULL bytes with a size above 0, adds nothing and leaves error
 * LIBPLIX_ERROR_INTERNAL (6) on the handle. */
LIBPLIX_API void libplix_set_param_bool(libplix_handle handle, int param_id, int value);
LIBPLIX_API void libplix_set_param_int(libplix_handle handle, int param_id, unsigned int value);
LIBPLIX_API void libplix_set_param_double(libplix_handle handle, int param_id, double value);
LIBPLIX_API void libplix_set_param_str(libplix_handle handle, int param_id, const wchar_t *value);
LIBPLIX_API void libplix_set_param_datetime(libplix_handle handle, int param_id, int year, int month, int day, int hour, int minute, int second);
LIBPLIX_API void libplix_set_param_bytearray(libplix_handle handle, int param_id, const unsigned char *value, int size);
LIBPLIX_API void libplix_set_non_printable_param_bool(libplix_handle handle, int param_id, int value);
LIBPLIX_API void libplix_set_non_printable_param_int(libplix_handle handle, int param_id, unsigned int value);
LIBPLIX_API void libplix_set_non_printable_param_double(libplix_handle handle, int param_id, double value);
LIBPLIX_API void libplix_set_non_printable_param_str(libplix_handle handle, int param_id, const wchar_t *value);
LIBPLIX_API void libplix_set_non_printable_param_datetime(libplix_handle handle, int param_id, int year, int month, int day, int hour, int minute, int second);
LIBPLIX_API void libplix_set_non_printable_param_bytearray(libplix_handle handle, int param_id, const unsigned char *value, int size);
LIBPLIX_API void libplix_set_user_param_bool(libplix_handle handle, int param_id, int value);
LIBPLIX_API void libplix_set_user_param_int(libplix_handle handle, int param_id, unsigned int value);
LIBPLIX_API void libplix_set_user_param_double(libplix_handle handle, int param_id, double value);
LIBPLIX_API void libplix_set_user_param_str(libplix_handle handle, int param_id, const wchar_t *value);
LIBPLIX_API void libplix_set_user_param_datetime(libplix_handle handle, int param_id, int year, int month, int day, int hour, int minute, int second);
LIBPLIX_API void libplix_set_user_param_bytearray(libplix_handle handle, int param_id, const unsigned char *value, int size);
/* Getters: read an output parameter filled by the last operation (they stay until the next
 * operation starts). A missing id or another type reads as 0/empty; a value of another type is
 * converted where it can be. Text and byte results: copied into value (at most size; NULL allowed)
 * and the size needed is answered. */
LIBPLIX_API int libplix_get_param_bool(libplix_handle handle, int param_id);
LIBPLIX_API unsigned int libplix_get_param_int(libplix_handle handle, int param_id);
LIBPLIX_API double libplix_get_param_double(libplix_handle handle, int param_id);
LIBPLIX_API int libplix_get_param_str(libplix_handle handle, int param_id, wchar_t *value, int size);
LIBPLIX_API void libplix_get_param_datetime(libplix_handle handle, int param_id, int *year, int *month, int *day, int *hour, int *minute, int *second);
LIBPLIX_API int libplix_get_param_bytearray(libplix_handle handle, int param_id, unsigned char *value, int size);
/* Empties the input and user parameters set so far. Answers 0. */
LIBPLIX_API int libplix_reset_params(libplix_handle handle);
/* Answers 1 when the last operation filled the output parameter param_id, else 0. */
LIBPLIX_API int libplix_is_param_available(libplix_handle handle, int param_id);

/* Device operations: input from the parameters set before, results as output parameters. */
/* Sends a raw command to the register and answers its raw reply. Reads COMMAND_BUFFER,
 * COMMAND_SUBSYSTEM, NO_NEED_ANSWER, TIMEOUT_ENQ. Fills ANSWER_BUFFER. Answers 0, or -1 with the
 * cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_run_command(libplix_handle handle);
/* Sounds the register's buzzer. Reads DURATION, FREQUENCY. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_beep(libplix_handle handle);
/* Opens the cash drawer. Reads DRAWER_ON_TIMEOUT. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_open_drawer(libplix_handle handle);
/* Cutting the tape on command is not supported by the registers this driver serves: answers -1
 * with error LIBPLIX_ERROR_NOT_SUPPORTED (11) (error 1 without an open connection). */
LIBPLIX_API int libplix_cut(libplix_handle handle);
/* Switches the register off. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_device_poweroff(libplix_handle handle);
/* Restarts the register and, when asked to wait, reconnects. Reads PRINT_REPORT,
 * WAIT_FOR_REBOOT. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_device_reboot(libplix_handle handle);
/* Opens a shift (the register prints the shift-opening report). Reads ADDITIONAL_ATTRIBUTE,
 * ADDITIONAL_DATA, REPORT_ELECTRONICALLY. Answers 0, or -1 with the cause in libplix_error_code.
 * Needs an open connection (else error 1). */
LIBPLIX_API int libplix_open_shift(libplix_handle handle);
/* Resetting the summary counters is not supported by the registers this driver serves: answers
 * -1 with error LIBPLIX_ERROR_NOT_SUPPORTED (11) (error 1 without an open connection). */
LIBPLIX_API int libplix_reset_summary(libplix_handle handle);
/* Technological reset of the register (service use). Reads DATE_TIME, FULL_RESET, MAC_ADDRESS,
 * SERIAL_NUMBER, WAIT_FOR_REBOOT. Answers 0, or -1 with the cause in libplix_error_code. Needs an
 * open connection (else error 1). */
LIBPLIX_API int libplix_init_device(libplix_handle handle);
/* Reads one kind of device data, chosen by LIBPLIX_PARAM_DATA_TYPE (one of LIBPLIX_DT_*); each kind
 * fills its own output parameters (the parameter ids below name the kind that fills them, for
 * example LIBPLIX_PARAM_CHANGE only by LIBPLIX_DT_RECEIPT_STATE). A kind without a reading of its
 * own reads the register that the device's settings pattern describes under that number into
 * LIBPLIX_PARAM_SCRIPT_RESULT (error 11 when the pattern has none). Reads COUNTER_TYPE, DATA_TYPE,
 * DEPARTMENT, FONT, PAYMENT_TYPE, POWER_SOURCE_TYPE, PRINT_ENTITY_TYPE, RECEIPT_TYPE,
 * SCRIPT_NUMBER, TAX_TYPE, UNIT_TYPE. Fills ATTRIBUTES_FAULT, AVAILABLE_ATTRIBUTES_ADDING,
 * AVAILABLE_CANCELLATION, AVAILABLE_CLOSING, AVAILABLE_PAYMENT, AVAILABLE_POSITION_ADDING,
 * AVAILABLE_TOTAL, BATTERY_CHARGE, BATTERY_CHARGING, BLOCKED, CAN_PRINT_WHILE_ON_BATTERY,
 * CASHDRAWER_OPENED, CHANGE, COMMODITIES_TABLE_FAULT, COUNT, COUNTERS_FAULT, COVER_OPENED,
 * CUT_ERROR, DATAFLASH_JEDEC_ID, DATAFLASH_NAME, DATAFLASH_SIZE, DATE_TIME, DEVICE_UPTIME,
 * DOCUMENTS_COUNT, DOCUMENT_NUMBER, DOCUMENT_TYPE, ECR_REGISTRATION_NUMBER,
 * ETHERNET_CONFIG_TIMEOUT, ETHERNET_DHCP, ETHERNET_DNS_IP, ETHERNET_DNS_STATIC, ETHERNET_GATEWAY,
 * ETHERNET_IP, ETHERNET_MASK, ETHERNET_PORT, FFD_VERSION, FISCAL, FNS_URL, FN_FAULT, FN_FISCAL,
 * FN_PRESENT, FN_SERIAL_NUMBER, FONT_WIDTH, FRAM_EEPROM_NAME, FRAM_EEPROM_SIZE, HARD_FAULT,
 * INVALID_FN, LOGICAL_NUMBER, MACHINE_NUMBER, MAC_ADDRESS, MCU_PART_ID, MCU_PART_NAME, MCU_SN,
 * MCU_TEMPERATURE, MEMORY_MANAGER_FAULT, MODE, MODEL, MODEL_NAME, MODULE_ADDRESS, NO_SERIAL_NUMBER,
 * OFD_VATIN, OPERATOR_ID, OPERATOR_REGISTERED, PAPER_NEAR_END, PATTERN_REGISTERS,
 * PATTERN_SETTINGS, PATTERN_TAGS, PRINTER_CONNECTION_LOST, PRINTER_DRIVER_NAME, PRINTER_ERROR,
 * PRINTER_OVERHEAT, PRINTER_TEMPERATURE, RECEIPT_LINE_LENGTH, RECEIPT_LINE_LENGTH_PIX,
 * RECEIPT_NUMBER, RECEIPT_PAPER_PRESENT, RECEIPT_SUM, RECEIPT_TAPE_PATH_LENGTH, RECEIPT_TYPE,
 * REMAINDER, RTC_FAULT, SCRIPTS_FAULT, SCRIPT_EMBEDDED, SCRIPT_HASH, SCRIPT_NAME, SCRIPT_RESULT,
 * SEGMENT_ADDRESS, SERIAL_NUMBER, SERVICE_COUNTERS_FAULT, SETTINGS_FAULT,
 * SHIFT_NUMBER, SHIFT_STATE, SUBMODE, SUM, UNIT_VERSION, UNIVERSAL_COUNTERS_FAULT,
 * USER_MEMORY_FAULT, USE_BATTERY, VOLTAGE, WAIT_FOR_REBOOT, WIFI_CONFIG_TIMEOUT, WIFI_DHCP,
 * WIFI_GATEWAY, WIFI_IP, WIFI_MASK, WIFI_PORT. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_query_data(libplix_handle handle);
/* Registers a cash deposit; opens the shift first when it is closed. Reads DOCUMENT_ELECTRONICALLY,
 * SUM. Fills SHIFT_AUTO_OPENED. Answers 0, or -1 with the cause in libplix_error_code. Needs an
 * open connection (else error 1). */
LIBPLIX_API int libplix_cash_income(libplix_handle handle);
/* Registers a cash withdrawal; opens the shift first when it is closed. Reads
 * DOCUMENT_ELECTRONICALLY, SUM. Fills SHIFT_AUTO_OPENED. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_cash_outcome(libplix_handle handle);
/* Opens a receipt of the type LIBPLIX_PARAM_RECEIPT_TYPE; opens the shift first when it is
 * closed. The receipt's size so far and its share of the largest receipt come back in
 * LIBPLIX_PARAM_RECEIPT_SIZE and LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE (LIBPLIX_PARAM_MODE
 * given: only these, nothing is sent). Reads MERGE_POSITIONS, MODE, RECEIPT_ELECTRONICALLY,
 * RECEIPT_TYPE, USE_VAT18. Fills ERROR_TAG_NUMBER, RECEIPT_PERCENTAGE_SIZE, RECEIPT_SIZE,
 * SHIFT_AUTO_OPENED. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_open_receipt(libplix_handle handle);
/* Cancels the open receipt. Reads CLEAR_MARKING_TABLE. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_cancel_receipt(libplix_handle handle);
/* Closes the open receipt (pays the rest with LIBPLIX_PARAM_PAYMENT_TYPE when given). Reads
 * PAYMENT_TYPE. Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection
 * (else error 1). */
LIBPLIX_API int libplix_close_receipt(libplix_handle handle);
/* Tells whether the last document this handle made (a receipt or correction, a shift opening or
 * closing, an X report, a cash in or out) was closed in the fiscal storage, or for cash taken by the
 * register, and printed. Fills DOCUMENT_CLOSED, DOCUMENT_PRINTED. When the handle cannot know (a
 * new handle, for example a till program that restarted after a lost link, knows nothing of the
 * document an earlier handle made; an X report whose closing command went out before the link was
 * lost is not kept in the storage) it answers -1 with LIBPLIX_ERROR_DOCUMENT_STATE_UNKNOWN, never
 * "not closed": then look at the storage's last document (libplix_fn_query_data with
 * LIBPLIX_FNDT_LAST_DOCUMENT) and ask the cashier before making the document again. Answers 0, or
 * -1 with the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_check_document_closed(libplix_handle handle);
/* Registers the receipt total LIBPLIX_PARAM_SUM. Reads SUM. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_receipt_total(libplix_handle handle);
/* Registers a tax on the whole receipt. Reads TAX_SUM, TAX_TYPE. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_receipt_tax(libplix_handle handle);
/* Registers one item of the open receipt. The receipt's size so far and its share of the largest
 * receipt come back in LIBPLIX_PARAM_RECEIPT_SIZE and LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE
 * (LIBPLIX_PARAM_MODE given: only these, nothing is sent). Reads COMMODITY_NAME, DEPARTMENT,
 * INFO_DISCOUNT_SUM, MARKING_CODE, MARKING_CODE_STATUS, MARKING_CODE_TYPE,
 * MARKING_FRACTIONAL_QUANTITY, MARKING_PROCESSING_MODE, MARKING_PRODUCT_ID, MEASUREMENT_UNIT, MODE,
 * POSITION_SUM, PRICE, PRODUCT_CODE, QUANTITY, REGISTRATION_POSITION_FORM, TAX_SUM, TAX_TYPE. Fills
 * ERROR_TAG_NUMBER, RECEIPT_PERCENTAGE_SIZE, RECEIPT_SIZE. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_registration(libplix_handle handle);
/* Registers one payment of the open receipt. With LIBPLIX_PT_ADD_INFO and LIBPLIX_PARAM_MODE it
 * only answers the receipt's size in LIBPLIX_PARAM_RECEIPT_SIZE and
 * LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE. Reads ELECTRONICALLY_ADD_INFO, ELECTRONICALLY_ID,
 * ELECTRONICALLY_PAYMENT_METHOD, MODE, PAYMENT_SUM, PAYMENT_TYPE. Fills RECEIPT_PERCENTAGE_SIZE,
 * RECEIPT_SIZE. Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection
 * (else error 1). */
LIBPLIX_API int libplix_payment(libplix_handle handle);
/* Prints or sends the report LIBPLIX_PARAM_REPORT_TYPE (X report, shift closing, copies,
 * journal...). Reads ADDITIONAL_ATTRIBUTE, ADDITIONAL_DATA, DOCUMENT_NUMBER, DOCUMENT_NUMBER_END,
 * REPORT_ELECTRONICALLY, REPORT_TYPE, SHIFT_NUMBER, SHIFT_NUMBER_END. A shift closing or X report
 * whose closing command did not reach the register before the link was lost fails; then
 * libplix_check_document_closed tells whether it is done, and the next shift closing finishes an
 * interrupted one. Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection
 * (else error 1). */
LIBPLIX_API int libplix_report(libplix_handle handle);
/* Prints a line of text. Reads ALIGNMENT, DEFER, FONT, FONT_DOUBLE_HEIGHT, FONT_DOUBLE_WIDTH,
 * FORMAT_TEXT, STORE_IN_JOURNAL, TEXT, TEXT_WRAP. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_print_text(libplix_handle handle);
/* Prints the cliche (header lines). Answers 0, or -1 with the cause in libplix_error_code. Needs an
 * open connection (else error 1). */
LIBPLIX_API int libplix_print_cliche(libplix_handle handle);
/* Opens a non-fiscal document. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_begin_nonfiscal_document(libplix_handle handle);
/* Closes the non-fiscal document. Reads PRINT_FOOTER. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_end_nonfiscal_document(libplix_handle handle);
/* Prints a barcode or QR code. Reads ALIGNMENT, BARCODE, BARCODE_COLUMNS, BARCODE_CORRECTION,
 * BARCODE_INVERT, BARCODE_PRINT_TEXT, BARCODE_TYPE, BARCODE_VERSION, DEFER, HEIGHT, LEFT_MARGIN,
 * SCALE, STORE_IN_JOURNAL. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_print_barcode(libplix_handle handle);
/* Prints a picture from a file. Reads ALIGNMENT, FILENAME, LEFT_MARGIN, SCALE_PERCENT. Answers 0,
 * or -1 with the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_print_picture(libplix_handle handle);
/* Prints one of the driver's numbered pictures kept on this computer (stored by
 * libplix_upload_picture_memory or libplix_upload_pixel_buffer_memory), by
 * LIBPLIX_PARAM_PICTURE_NUMBER. Reads ALIGNMENT, DEFER, LEFT_MARGIN, PICTURE_NUMBER. Answers 0, or
 * -1 with the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_print_picture_by_number(libplix_handle handle);
/* Loads a picture file into the register's memory and answers its number. Reads FILENAME,
 * LEFT_MARGIN, OVERWRITE, SCALE_PERCENT. Fills PICTURE_NUMBER. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_upload_picture_from_file(libplix_handle handle);
/* Reads a picture from the register's memory into a file. Reads FILENAME, PICTURE_NUMBER. Answers
 * 0, or -1 with the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_download_picture(libplix_handle handle);
/* Deletes the pictures in the register's memory. Reads PICTURE_NUMBER. Answers 0, or -1 with the
 * cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_clear_pictures(libplix_handle handle);
/* Writing a register setting as raw bytes (see libplix_write_device_setting) is not supported by
 * the registers this driver serves: answers -1 with error LIBPLIX_ERROR_NOT_SUPPORTED (11)
 * (error 1 without an open connection). */
LIBPLIX_API int libplix_write_device_setting_raw(libplix_handle handle);
/* Reading a register setting as raw bytes (see libplix_read_device_setting) is not supported by
 * the registers this driver serves: answers -1 with error LIBPLIX_ERROR_NOT_SUPPORTED (11)
 * (error 1 without an open connection). */
LIBPLIX_API int libplix_read_device_setting_raw(libplix_handle handle);
/* Resetting the settings tables (see libplix_reset_settings) is not supported by the registers
 * this driver serves: answers -1 with error LIBPLIX_ERROR_NOT_SUPPORTED (11) (error 1 without an
 * open connection). */
LIBPLIX_API int libplix_init_settings(libplix_handle handle);
/* Makes the settings written before take effect. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_commit_settings(libplix_handle handle);
/* Resets the register's settings to their defaults. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_reset_settings(libplix_handle handle);
/* Sets the register's clock. Reads DATE_TIME. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_write_date_time(libplix_handle handle);
/* Runs a fiscal-storage operation chosen by LIBPLIX_PARAM_FN_OPERATION_TYPE (registration,
 * re-registration, closing the fiscal storage...). Reads ADDITIONAL_ATTRIBUTE, ADDITIONAL_DATA,
 * FN_OPERATION_TYPE, REPORT_ELECTRONICALLY. Answers 0, or -1 with the cause in libplix_error_code.
 * Needs an open connection (else error 1). */
LIBPLIX_API int libplix_fn_operation(libplix_handle handle);
/* Reads one kind of fiscal-storage data, chosen by LIBPLIX_PARAM_FN_DATA_TYPE (one of
 * LIBPLIX_FNDT_*); each kind fills its own output parameters (the parameter ids below name the kind
 * that fills them). Fiscal tags (ids below 65536) may come back as well. Reads DATE_TIME,
 * DOCUMENT_NUMBER, FN_COUNTERS_TYPE, FN_DATA_TYPE, RECEIPT_TYPE, REGISTRATION_NUMBER, TAG_NUMBER.
 * Fills CATERING, COMMAND_CODE, CORRECTIONS_COUNT, CORRECTIONS_SUM, DATA_FOR_SEND_IS_EMPTY,
 * DATE_TIME, DEVICE_FFD_VERSION, DEVICE_MAX_FFD_VERSION, DEVICE_MIN_FFD_VERSION, DOCUMENTS_COUNT,
 * DOCUMENT_NUMBER, FFD_VERSION, FISCAL_SIGN, FISCAL_SIGN_ARCHIVE, FN_CHECK_MARK_TIME,
 * FN_CONTAINS_KEYS_UPDATER_SERVER_URI, FN_CRITICAL_ERROR, FN_DAYS_REMAIN, FN_DOCUMENT_TYPE,
 * FN_ERROR, FN_ERROR_DATA, FN_ERROR_TEXT, FN_EXECUTION, FN_FFD_VERSION, FN_FLAGS,
 * FN_KEYS_UPDATER_SERVER_URI, FN_MAX_FFD_VERSION, FN_MEMORY_OVERFLOW, FN_NEED_REPLACEMENT,
 * FN_OFD_TIMEOUT, FN_RESOURCE_EXHAUSTED, FN_STATE, FN_TYPE, FN_VERSION, FREE_MEMORY,
 * FULL_SENDING_MARK_TIME, HAS_ADDITIONAL_DATA, HAS_OFD_TICKET, INSURANCE_ACTIVITY, ISM_ERROR,
 * ISM_ERROR_TEXT, LAST_ATTEMPTION_FNM_UPDATE_KEYS_DATE_TIME, LAST_SUCCESSFUL_OKP,
 * LAST_SUCCESS_FNM_UPDATE_KEYS_DATE_TIME, MARKING_MODE_CHECKING_STATUS,
 * MARKING_SERVER_EXCHANGE_TIME, MARK_CHECKING_COUNT, MARK_CHECKING_STAGE_IN_CASH,
 * MARK_CHECKING_STATUS_IN_CASH, MARK_CHECKING_TYPE_IN_CASH, MARK_SIZE, MARK_SOLD_COUNT,
 * NETWORK_ERROR, NETWORK_ERROR_TEXT, NOTICE_COUNT, NOTICE_FREE_MEMORY, NOTICE_IS_BEGIN, OFD_ERROR,
 * OFD_ERROR_TEXT, OFD_EXCHANGE_STATUS, OFD_FISCAL_SIGN, OFD_MESSAGE_READ, PAWN_SHOP_ACTIVITY,
 * PAYMENTS_SUM_CASH, PAYMENTS_SUM_CREDIT, PAYMENTS_SUM_ELECTRONICALLY, PAYMENTS_SUM_OTHER,
 * PAYMENTS_SUM_PREPAID, RECEIPTS_COUNT, RECEIPTS_SUM, RECEIPT_NUMBER, RECEIPT_SIZE, RECEIPT_SUM,
 * RECEIPT_TYPE, REGISTRATIONS_COUNT, REGISTRATIONS_REMAIN, SENDING_MARK_TIME, SERIAL_NUMBER,
 * SHIFT_NUMBER, TAG_NAME, TAG_TYPE, TAG_VALUE, TAXES_SUM_NO, TAXES_SUM_VAT0, TAXES_SUM_VAT10,
 * TAXES_SUM_VAT110, TAXES_SUM_VAT120, TAXES_SUM_VAT20, TRADE_MARKED_PRODUCTS, VENDING, VERSION,
 * WHOLESALE. Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection (else
 * error 1). */
LIBPLIX_API int libplix_fn_query_data(libplix_handle handle);
/* Writes fiscal attributes to the fiscal storage: every parameter set before whose id is a fiscal
 * tag number (below 65536); a tag the register refused is named in LIBPLIX_PARAM_ERROR_TAG_NUMBER.
 * Fills ERROR_TAG_NUMBER. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_fn_write_attributes(libplix_handle handle);
/* Builds a TLV structure from the tags set before and answers it as bytes. Reads IGNORE_EMPTY.
 * Fills TAG_VALUE. Answers 0, or -1 with the cause in libplix_error_code. Works without a
 * connection. */
LIBPLIX_API int libplix_util_form_tlv(libplix_handle handle);
/* Registers the cashier (tags 1021, 1203) for the next documents. Reads MODE. Answers 0, or -1 with
 * the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_operator_login(libplix_handle handle);
/* Carries out one JSON task. The task text goes in LIBPLIX_PARAM_JSON_DATA (set it with
 * libplix_set_param_str); its "type" is one of: receipts sell, sellReturn, buy, buyReturn and their
 * corrections sellCorrection, sellReturnCorrection, buyCorrection, buyReturnCorrection; shifts and
 * reports openShift, closeShift, reportX, reportOfdExchangeStatus, reportTestPrint, reportInfo,
 * reportOfdConnectionStatus, reportDepartments, reportFnRegistrations, printLastReceiptCopy,
 * printFnDocument, printDocumentsFromJournal; cashIn, cashOut, nonFiscal; printer tasks
 * openCashDrawer, continuePrint, lineFeed, uploadPictureCliche; marking codes
 * beginMarkingCodeValidation, getMarkingCodeValidationStatus, acceptMarkingCode,
 * declineMarkingCode, cancelMarkingCodeValidation, clearMarkingCodeValidationResult,
 * checkMarkingCodeValidationsReady, validateMarks, addMarksToBuffer, pingIsm, checkImcWorkState,
 * checkImcTime; registration, fnChange, changeRegistrationParameters, closeArchive; device
 * parameters getDeviceParameters, setDeviceParameters, setDateTime, flashFirmware; and the
 * read-only queries getDeviceInfo, getDeviceStatus, getShiftStatus, getShiftTotals,
 * getOverallTotals, getDepartmentSum, getCashDrawerStatus, getMcu, getStepResource,
 * getLastFiscalParams, getFnInfo, getFnStatus, ofdExchangeStatus, ismExchangeStatus,
 * getParametersLayout, getRegistrationInfo, getFnDocument. Their fields are described in README.md
 * ("Using the library", with a sale as example) and by the task scripts in driver/scripts/builtin/
 * (one <type>.js each). The result text comes back in LIBPLIX_PARAM_JSON_DATA (str). A failed task
 * cancels the document it opened. When the link to the register is lost, that cancel cannot reach
 * the register: then the next task, or the next libplix_open_receipt, on the same handle cancels the
 * receipt the driver left open once the link is back (the handle reopened, if need be); a document
 * the caller opened since is not touched. A receipt whose closing command went out before the link
 * was lost may be in the fiscal storage: the error text says so, and libplix_check_document_closed
 * on the same handle, also after libplix_close and libplix_open, reads the storage and answers
 * whether it holds the receipt. The same holds for every document a task makes (corrections, shift
 * opening and closing, reports, cash in and out, whose sum the register's count decides): a task
 * whose document is not done fails, never answers another document's result. Make the document
 * again only when the check answers "not closed"; a new handle cannot know and answers
 * LIBPLIX_ERROR_DOCUMENT_STATE_UNKNOWN (see libplix_check_document_closed). Answers 0, or -1 with
 * the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_process_json(libplix_handle handle);
/* Reads one register setting by its number LIBPLIX_PARAM_SETTING_ID; the value comes back in
 * LIBPLIX_PARAM_SETTING_VALUE, of the setting's own type (int, double or str). Reads SETTING_ID.
 * Fills SETTING_VALUE. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_read_device_setting(libplix_handle handle);
/* Writes one register setting. Reads SETTING_ID, SETTING_VALUE. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_write_device_setting(libplix_handle handle);
/* Starts reading a list of records (journal, documents, counters... chosen by
 * LIBPLIX_PARAM_RECORDS_TYPE) and answers its LIBPLIX_PARAM_RECORDS_ID; some list types answer a
 * first summary (the parameter ids name the list type, LIBPLIX_RT_*). Reads COMMAND_CODE,
 * COMMAND_GROUP, COMMAND_SUBSYSTEM, DOCUMENT_NUMBER, FIRMWARE_CHUNK_SIZE, FN_COUNTERS_TYPE,
 * NO_NEED_ANSWER, RECORDS_TYPE, REGISTRATION_NUMBER, TAG_VALUE, TIMEOUT_ENQ, USER_SCRIPT_ID,
 * USER_SCRIPT_PARAMETER. Fills CORRECTIONS_COUNT, COUNT, ERROR_CODE, FN_DOCUMENT_TYPE,
 * RECEIPTS_COUNT, RECORDS_ID, SHIFT_NUMBER. Answers 0, or -1 with the cause in libplix_error_code.
 * Needs an open connection (else error 1). */
LIBPLIX_API int libplix_begin_read_records(libplix_handle handle);
/* Reads the next record of the list LIBPLIX_PARAM_RECORDS_ID (or of the last list begun); fails
 * with LIBPLIX_ERROR_NO_MORE_DATA (30) at the end. Each list type fills its own parameters (the
 * parameter ids name the list type, LIBPLIX_RT_*). Reads RECORDS_ID. Fills ANSWER_BUFFER,
 * CORRECTIONS_COUNT, CORRECTIONS_SUM, FIRMWARE_CHUNK_DATA, PAYMENTS_SUM_CASH, PAYMENTS_SUM_CREDIT,
 * PAYMENTS_SUM_ELECTRONICALLY, PAYMENTS_SUM_OTHER, PAYMENTS_SUM_PREPAID, RECEIPTS_COUNT,
 * RECEIPTS_SUM, RECEIPT_TYPE, SCRIPT_EMBEDDED, SCRIPT_HASH, SCRIPT_NAME, SETTING_ID, SETTING_NAME,
 * SETTING_TYPE, SETTING_VALUE, TAG_IS_COMPLEX, TAG_IS_REPEATABLE, TAG_NAME, TAG_NUMBER, TAG_TYPE,
 * TAG_VALUE, TAXES_SUM_NO, TAXES_SUM_VAT0, TAXES_SUM_VAT10, TAXES_SUM_VAT110, TAXES_SUM_VAT120,
 * TAXES_SUM_VAT20, USER_SCRIPT_PARAMETER. Answers 0, or -1 with the cause in libplix_error_code.
 * Needs an open connection (else error 1). */
LIBPLIX_API int libplix_read_next_record(libplix_handle handle);
/* Ends reading the list LIBPLIX_PARAM_RECORDS_ID. Reads RECORDS_ID. Answers 0, or -1 with the cause
 * in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_end_read_records(libplix_handle handle);
/* Reads or writes the register's user memory. Reads COUNT, USER_MEMORY_ADDRESS,
 * USER_MEMORY_DATA, USER_MEMORY_OPERATION, USER_MEMORY_STRING. Fills COUNT, USER_MEMORY_DATA,
 * USER_MEMORY_STRING. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_user_memory_operation(libplix_handle handle);
/* Resumes printing after the paper was replaced. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_continue_print(libplix_handle handle);
/* Initialises the register's MGM module. Answers 0, or -1 with the cause in libplix_error_code.
 * Needs an open connection (else error 1). */
LIBPLIX_API int libplix_init_mgm(libplix_handle handle);
/* Answers the mapping of driver settings to register settings. Reads MAPPING_KEY. Fills
 * MAPPING_VALUE. Answers 0, or -1 with the cause in libplix_error_code. Works without a
 * connection. */
LIBPLIX_API int libplix_util_mapping(libplix_handle handle);
/* Builds a product code (nomenclature) from its parts. Reads GTIN, NOMENCLATURE_TYPE,
 * SERIAL_NUMBER. Fills TAG_VALUE. Answers 0, or -1 with the cause in libplix_error_code. Works
 * without a connection. */
LIBPLIX_API int libplix_util_form_nomenclature(libplix_handle handle);
/* Reads the capabilities of the connected model. Fills CAP_54FZ, CAP_DISABLE_PRINT_REPORTS,
 * CAP_MANUAL_CLICHE_CONTROL, CAP_PAYMENTS_COUNT, DEVICE_PLATFORM_VERSION, NEW_PLATFORM. Answers 0,
 * or -1 with the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_read_model_flags(libplix_handle handle);
/* Feeds the tape by one line. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_line_feed(libplix_handle handle);
/* Loads firmware into the register (a bare image or a ".zip" package). Reads DATA_TYPE, FILENAME,
 * TIMEOUT, WAIT_FOR_REBOOT. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_flash_firmware(libplix_handle handle);
/* Calculates the tax that the sum LIBPLIX_PARAM_SUM contains at the tax type LIBPLIX_PARAM_TAX_TYPE
 * and answers it in LIBPLIX_PARAM_SUM. Reads SUM, TAX_TYPE. Fills SUM. Answers 0, or -1 with the
 * cause in libplix_error_code. Works without a connection. */
LIBPLIX_API int libplix_util_calc_tax(libplix_handle handle);
/* Answers the name and type of a fiscal tag. Reads TAG_NUMBER. Fills TAG_IS_COMPLEX,
 * TAG_IS_REPEATABLE, TAG_NAME, TAG_TYPE. Answers 0, or -1 with the cause in libplix_error_code.
 * Works without a connection. */
LIBPLIX_API int libplix_util_tag_info(libplix_handle handle);
/* Removes the register's paired Bluetooth devices. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_bluetooth_remove_paired_devices(libplix_handle handle);
/* Answers the versions inside a firmware container file. Reads FILENAME. Fills
 * CONTAINER_BOOTLOADER_VERSION, CONTAINER_CONFIGURATION_VERSION, CONTAINER_DIRECT_BOOT_VERSION,
 * CONTAINER_FIRMWARE_VERSION, CONTAINER_SCRIPTS_VERSION. Answers 0, or -1 with the cause in
 * libplix_error_code. Works without a connection. */
LIBPLIX_API int libplix_util_container_versions(libplix_handle handle);
/* Loads a pixel buffer into the register's picture memory. Reads LEFT_MARGIN, OVERWRITE,
 * PIXEL_BUFFER, SCALE_PERCENT, WIDTH. Fills PICTURE_NUMBER. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_upload_pixel_buffer(libplix_handle handle);
/* Reads a picture of the register's memory as a pixel buffer. Reads PICTURE_NUMBER. Fills HEIGHT,
 * PIXEL_BUFFER, WIDTH. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_download_pixel_buffer(libplix_handle handle);
/* Prints a pixel buffer. Reads ALIGNMENT, DEFER, LEFT_MARGIN, PIXEL_BUFFER, REPEAT_NUMBER,
 * SCALE_PERCENT, WIDTH. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_print_pixel_buffer(libplix_handle handle);
/* Converts a tag value between its bytes and its typed form. Reads TAG_TYPE, TAG_VALUE. Fills
 * TAG_VALUE. Answers 0, or -1 with the cause in libplix_error_code. Works without a connection. */
LIBPLIX_API int libplix_util_convert_tag_value(libplix_handle handle);
/* Parses a marking code and answers its parts. Reads MARKING_CODE. Answers 0, or -1 with the cause
 * in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_parse_marking_code(libplix_handle handle);
/* Runs a script stored in the register. Reads DEFER, USER_SCRIPT_ID, USER_SCRIPT_PARAMETER. Fills
 * USER_SCRIPT_RESULT_1, USER_SCRIPT_RESULT_2, USER_SCRIPT_RESULT_3, USER_SCRIPT_RESULT_4,
 * USER_SCRIPT_RESULT_5. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_call_script(libplix_handle handle);
/* Writes the cliche (header) lines. Reads TEXT. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_set_header_lines(libplix_handle handle);
/* Writes the footer lines. Reads TEXT. Answers 0, or -1 with the cause in libplix_error_code. Needs
 * an open connection (else error 1). */
LIBPLIX_API int libplix_set_footer_lines(libplix_handle handle);
/* Does exactly what libplix_upload_picture_from_file does: loads a picture file into the register's
 * picture memory and answers its number. Reads FILENAME, LEFT_MARGIN, OVERWRITE, SCALE_PERCENT.
 * Fills PICTURE_NUMBER. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_upload_picture_cliche(libplix_handle handle);
/* Stores a picture file among the driver's numbered pictures kept on this computer (printed by
 * libplix_print_picture_by_number) and answers its number. Reads FILENAME, SCALE_PERCENT. Fills
 * PICTURE_NUMBER. Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection
 * (else error 1). */
LIBPLIX_API int libplix_upload_picture_memory(libplix_handle handle);
/* Does exactly what libplix_upload_pixel_buffer does: loads a pixel buffer into the register's
 * picture memory and answers its number. Reads LEFT_MARGIN, OVERWRITE, PIXEL_BUFFER, SCALE_PERCENT,
 * WIDTH. Fills PICTURE_NUMBER. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_upload_pixel_buffer_cliche(libplix_handle handle);
/* Stores a pixel buffer among the driver's numbered pictures kept on this computer (printed by
 * libplix_print_picture_by_number) and answers its number. Reads PIXEL_BUFFER, SCALE_PERCENT,
 * WIDTH. Fills PICTURE_NUMBER. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_upload_pixel_buffer_memory(libplix_handle handle);
/* Runs a driver script given as text; the output is its result alone. Reads SCRIPT_CODE,
 * SCRIPT_PARAMS. Fills SCRIPT_RESULT. Answers 0, or -1 with the cause in libplix_error_code. Needs
 * an open connection (else error 1). */
LIBPLIX_API int libplix_exec_driver_script(libplix_handle handle);
/* Stores a driver script (LIBPLIX_PARAM_SCRIPT_TYPE, for example 2 for the settings script). Reads
 * SCRIPT_CODE, SCRIPT_NAME, SCRIPT_TYPE. Answers 0, or -1 with the cause in libplix_error_code.
 * Needs an open connection (else error 1). */
LIBPLIX_API int libplix_upload_driver_script(libplix_handle handle);
/* Runs a stored or built-in driver script by its name; the outputs of the script's last driver call
 * stay beside its result. Reads SCRIPT_NAME, SCRIPT_PARAMS. Fills SCRIPT_RESULT. Answers 0, or -1
 * with the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_exec_driver_script_by_id(libplix_handle handle);
/* Writes the layout of the universal counters. Reads UC_FLAGS_1, UC_FLAGS_2, UC_FLAGS_3,
 * UC_FLAGS_4, UC_LAYER_1, UC_LAYER_2, UC_LAYER_3, UC_LAYER_4, UC_MASK_1, UC_MASK_2, UC_MASK_3,
 * UC_MASK_4. Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection (else
 * error 1). */
LIBPLIX_API int libplix_write_universal_counters_settings(libplix_handle handle);
/* Reads the layout of the universal counters. Fills UC_FLAGS_1, UC_FLAGS_2, UC_FLAGS_3,
 * UC_FLAGS_4, UC_LAYER_1, UC_LAYER_2, UC_LAYER_3, UC_LAYER_4, UC_MASK_1, UC_MASK_2, UC_MASK_3,
 * UC_MASK_4. Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection
 * (else error 1). */
LIBPLIX_API int libplix_read_universal_counters_settings(libplix_handle handle);
/* Reads the state of the universal counters. Fills UC_AVAILABLE_MEMORY,
 * UC_USED_MEMORY_BY_QUANTITIES, UC_USED_MEMORY_BY_SUMS, UC_VERSION. Answers 0, or -1 with the cause
 * in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_query_universal_counters_state(libplix_handle handle);
/* Resets the universal counters. Answers 0, or -1 with the cause in libplix_error_code. Needs an
 * open connection (else error 1). */
LIBPLIX_API int libplix_reset_universal_counters(libplix_handle handle);
/* Reads the universal counters into the driver's cache. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_cache_universal_counters(libplix_handle handle);
/* Answers one cached universal counter's sum. Reads UC_LAYER_VALUE_1, UC_LAYER_VALUE_2,
 * UC_LAYER_VALUE_3, UC_LAYER_VALUE_4. Fills SUM. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_read_universal_counter_sum(libplix_handle handle);
/* Answers one cached universal counter's quantity. Reads UC_LAYER_VALUE_1, UC_LAYER_VALUE_2,
 * UC_LAYER_VALUE_3, UC_LAYER_VALUE_4. Fills COUNT. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_read_universal_counter_quantity(libplix_handle handle);
/* Empties the driver's cache of universal counters. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_clear_universal_counters_cache(libplix_handle handle);
/* Stops the driver's relay of the register's OFD traffic. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_disable_ofd_channel(libplix_handle handle);
/* Starts the driver's relay of the register's OFD traffic. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_enable_ofd_channel(libplix_handle handle);
/* Checks the JSON task text in LIBPLIX_PARAM_JSON_DATA without carrying it out. Reads JSON_DATA.
 * Answers 0, or -1 with the cause in libplix_error_code. Works without a connection. */
LIBPLIX_API int libplix_validate_json(libplix_handle handle);
/* Calls a driver method by name with JSON arguments (used by the remote-connection server). Reads
 * METHOD_DATA. Fills METHOD_RESULT. Answers 0, or -1 with the cause in libplix_error_code. Needs an
 * open connection (else error 1). */
LIBPLIX_API int libplix_reflection_call(libplix_handle handle);
/* Answers what the remote-connection server reports about itself. Fills RPC_DRIVER_VERSION,
 * RPC_SERVER_OS, RPC_SERVER_VERSION. Answers 0, or -1 with the cause in libplix_error_code. Works
 * without a connection. */
LIBPLIX_API int libplix_get_remote_server_info(libplix_handle handle);
/* Starts checking a marking code (in the fiscal storage and, unless told not to, with the marking
 * server). Reads MARKING_CODE, MARKING_CODE_STATUS, MARKING_CODE_TYPE, MARKING_NOT_FORM_REQUEST,
 * MARKING_NOT_SEND_TO_SERVER, MARKING_PROCESSING_MODE, MARKING_WAIT_FOR_VALIDATION_RESULT, TIMEOUT.
 * Fills MARKING_CODE_OFFLINE_VALIDATION_ERROR, MARKING_CODE_VALIDATION_RESULT. Answers 0, or -1
 * with the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_begin_marking_code_validation(libplix_handle handle);
/* Cancels the marking-code check in progress. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_cancel_marking_code_validation(libplix_handle handle);
/* Answers the state of the marking-code check in progress. Fills IS_REQUEST_SENT,
 * MARKING_CODE_ONLINE_VALIDATION_ERROR, MARKING_CODE_ONLINE_VALIDATION_ERROR_DESCRIPTION,
 * MARKING_CODE_ONLINE_VALIDATION_RESULT, MARKING_CODE_VALIDATION_READY, TLV_LIST. Answers 0, or -1
 * with the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_get_marking_code_validation_status(libplix_handle handle);
/* Accepts the checked marking code for the receipt. Fills MARKING_CODE_ONLINE_VALIDATION_RESULT.
 * Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection (else error
 * 1). */
LIBPLIX_API int libplix_accept_marking_code(libplix_handle handle);
/* Declines the checked marking code. Answers 0, or -1 with the cause in libplix_error_code. Needs
 * an open connection (else error 1). */
LIBPLIX_API int libplix_decline_marking_code(libplix_handle handle);
/* Renews the fiscal storage's marking-check keys. Reads PRINT_UPDATE_FNM_KEYS_REPORT, TIMEOUT.
 * Fills MARKING_SERVER_ERROR_CODE, MARKING_SERVER_ERROR_DESCRIPTION. Answers 0, or -1 with the
 * cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_update_fnm_keys(libplix_handle handle);
/* Writes a sales notice to the fiscal storage from the fiscal tags set before (ids below 65536).
 * Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection (else error
 * 1). */
LIBPLIX_API int libplix_write_sales_notice(libplix_handle handle);
/* Tells whether every marking-code check of the receipt has finished. Fills
 * MARKING_CODE_VALIDATION_READY. Answers 0, or -1 with the cause in libplix_error_code. Needs an
 * open connection (else error 1). */
LIBPLIX_API int libplix_check_marking_code_validations_ready(libplix_handle handle);
/* Clears the results of finished marking-code checks. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_clear_marking_code_validation_result(libplix_handle handle);
/* Starts a check that the marking server answers. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_ping_marking_server(libplix_handle handle);
/* Answers the result of the marking-server check. Fills CHECK_MARKING_SERVER_READY,
 * MARKING_SERVER_ERROR_CODE, MARKING_SERVER_ERROR_DESCRIPTION, MARKING_SERVER_RESPONSE_TIME.
 * Answers 0, or -1 with the cause in libplix_error_code. Needs an open connection (else error
 * 1). */
LIBPLIX_API int libplix_get_marking_server_status(libplix_handle handle);
/* Answers the last document from the driver's document journal. Fills TLV_LIST. Answers 0, or -1
 * with the cause in libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_get_last_document_journal(libplix_handle handle);
/* Finds a document in the driver's document journal. Reads DOCUMENT_NUMBER, GUID. Fills DATE_TIME,
 * DOCUMENT_NUMBER, GUID. Answers 0, or -1 with the cause in libplix_error_code. Needs an open
 * connection (else error 1). */
LIBPLIX_API int libplix_find_document_in_journal(libplix_handle handle);
/* Sends a raw command to the fiscal storage through the register. Reads COMMAND_BUFFER,
 * NO_NEED_ANSWER, TIMEOUT_ENQ. Fills ANSWER_BUFFER. Answers 0, or -1 with the cause in
 * libplix_error_code. Needs an open connection (else error 1). */
LIBPLIX_API int libplix_run_fn_command(libplix_handle handle);

#ifdef __cplusplus
}
#endif

#endif /* LIBPLIX10_H */
/* clang-format on */
