/*
 * Keeps the code and message of each predefined error in two constant tables and gives out one
 * shared object per row. An accessor builds its object from its row on the first call and returns
 * that same object from then on. The tables can also be read directly as spans, which stay valid
 * for the whole run.
 */
#include "nox/commonerrors/predefined_errors.h"

#include <array>

namespace Nox::CommonErrors {
namespace {

// Rows are addressed by position: a row inserted in front of another shifts the indexes used by
// the accessors below, and they must move with it.
constexpr std::array<PredefinedError, 8> kUpdateService{{
    {"ErrServerUnavailable", 3, "сервер недоступен"},
    {"ErrConfigMissing", 4, "отсутствует файл конфигурации"},
    {"ErrBadData", 8, "некорректная структура данных, ошибка десериализации"},
    {"ErrUnexpectedStatus", 9, "неожиданный статус ответа от сервера"},
    {"ErrAgentGrpcUnknown", 1001, "Неизвестный тип ошибки grpc при подключении к Агенту, проверьте доступность службы"},
    {"ErrUnknown", 1002, "Неизвестный тип ошибки"},
    {"ErrUtilityRunning", 5004, "утилита уже запущена"},
    {"ErrServiceStopped", 5005, "сервис остановлен"},
}};

constexpr std::array<PredefinedError, 2> kAgent{{
    {"ErrBadDataAgent", 1004, "Некорректная структура данных, ошибка десериализации"},
    {"ErrStatistics", 1005, "Ошибка получения статистики"},
}};

// Each call makes a new object; only the static in the accessor keeps it to one.
SharedError make(const PredefinedError& row) { return std::make_shared<const CustomError>(row.code, row.message); }

}  // namespace

std::span<const PredefinedError> updateServiceErrors() { return kUpdateService; }
std::span<const PredefinedError> agentErrors() { return kAgent; }

// Initialization of a local static is thread-safe, so concurrent first calls still get one object.
#define NOX_PREDEFINED(name, table, index)               \
  const SharedError& name() {                            \
    static const SharedError value = make(table[index]); \
    return value;                                        \
  }

NOX_PREDEFINED(ErrServerUnavailable, kUpdateService, 0)
NOX_PREDEFINED(ErrConfigMissing, kUpdateService, 1)
NOX_PREDEFINED(ErrBadData, kUpdateService, 2)
NOX_PREDEFINED(ErrUnexpectedStatus, kUpdateService, 3)
NOX_PREDEFINED(ErrAgentGrpcUnknown, kUpdateService, 4)
NOX_PREDEFINED(ErrUnknown, kUpdateService, 5)
NOX_PREDEFINED(ErrUtilityRunning, kUpdateService, 6)
NOX_PREDEFINED(ErrServiceStopped, kUpdateService, 7)
NOX_PREDEFINED(ErrBadDataAgent, kAgent, 0)
NOX_PREDEFINED(ErrStatistics, kAgent, 1)

#undef NOX_PREDEFINED

}  // namespace Nox::CommonErrors
