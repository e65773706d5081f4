/*
 * Builds the storage's error values, each behind a function that creates its value on the first
 * call and hands out that same value from then on.
 */
#include "korvel/pkg/storage/storage_errors.h"

namespace Korvel::Storage {

using Plix10::Services::newError;

// Comparison by identity rests on the static local, since a value made anew at each call would not
// match an earlier one. Initialisation on first use is also thread-safe.
#define KORVEL_STORAGE_ERROR(name, message)       \
  Error name() {                                  \
    static const Error error = newError(message); \
    return error;                                 \
  }

KORVEL_STORAGE_ERROR(ErrorAddDeviceConflict, "Найдено устройство с идентичным ID")
KORVEL_STORAGE_ERROR(ErrorDeviceNotFound, "Устройство с указанным ID не найдено")
KORVEL_STORAGE_ERROR(ErrorAddRequestConflict, "Найдено задание с идентичным UUID")
KORVEL_STORAGE_ERROR(ErrorRequestNotFound, "Задание с указанным ID для заданного устройства не найдено")
KORVEL_STORAGE_ERROR(ErrorDeviceNotBlocked, "Очередь устройства не заблокирована")
KORVEL_STORAGE_ERROR(ErrorDeviceNotChanged, "Устройство не было изменено")
KORVEL_STORAGE_ERROR(ErrorUserNotFound, "Пользователь с таким именем не найден")
KORVEL_STORAGE_ERROR(ErrorInvalidLockUuid, "Неверный LockUUID для заблокировнаного устройства")

#undef KORVEL_STORAGE_ERROR

}  // namespace Korvel::Storage
