/*
 * Defines the text lists that stand for enumeration values in the settings patterns. Position
 * carries the meaning, so a text inserted or removed in the middle renumbers those after it; new
 * texts belong at the end. Index 0 is the unknown entry in each list. The include is needed for
 * linkage as well: without the extern declarations these const objects would be local to this
 * unit. They are built at run time, so an initialiser of a global in another unit must not rely on
 * them.
 */
#include "driver/frame/pp_types.h"

namespace Plix10::FiscalPrinter::ppTypes {

// Built while the library loads, so they are ready before any handle exists.
const std::vector<std::string> group_str = {"неизвестно",
                                            "1 Основные",
                                            "2 Канал связи",
                                            "3 Оплаты",
                                            "4 Скидки/надбавки",
                                            "5 Печать",
                                            "6 Настройки отчетов",
                                            "7 Шрифт",
                                            "8 Пользователи и пароли",
                                            "9 Клише",
                                            "10 Служебные документы",
                                            "11 Wi-Fi",
                                            "12 GSM",
                                            "13 Скорость печати",
                                            "14 Налоги",
                                            "15 ОФД",
                                            "16 ФН",
                                            "17 Автономная касса",
                                            "18 Секции",
                                            "19 Диагностика",
                                            "20 ЕГАИС",
                                            "21 Периферийные устройства",
                                            "22 Электронный журнал",
                                            "23 Энергосбережение",
                                            "24 Презентор и Ретрактор",
                                            "25 Подсветка",
                                            "26 Работа с КМ",
                                            "27 Название секций",
                                            "28 Денежный ящик"};
const std::vector<std::string> type_str = {"unknown", "int", "string", "date", "color", "bit"};
// Indexes are not interchangeable between lists: "color" is 2 here and 4 in type_str.
const std::vector<std::string> UI_type_str = {"unknown", "spinbox", "color", "list", "text", "checkbox", "ip"};
// Agrees with type_str up to index 2 only; index 3 is "double" here.
const std::vector<std::string> reg_type_str = {"unknown", "int", "string", "double"};
const std::vector<std::string> settings_type_str = {"unknown", "int", "string", "data", "color", "bit"};
// A sub-address kind of 1 is a receipt, 2 a payment and 3 a department.
const std::vector<std::string> UI_sub_addr_str = {"unknown", "receipt", "payment", "department"};

}  // namespace Plix10::FiscalPrinter::ppTypes
