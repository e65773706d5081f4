// The C interface's port enumerations and the error codes a port raises. The
// public header will carry the enumerations; until then they live here under
// the same names and values, guarded so that both can meet in one unit.
#pragma once

#include "driver/capi/libplix10.h"

#ifndef LIBPLIX_PORT_ENUMS_DEFINED
#define LIBPLIX_PORT_ENUMS_DEFINED
extern "C" {

typedef enum {
  LIBPLIX_PORT_COM = 0,
  LIBPLIX_PORT_USB = 1,
  LIBPLIX_PORT_TCPIP = 2,
  LIBPLIX_PORT_BLUETOOTH = 3
} libplix_port;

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

typedef enum { LIBPLIX_PORT_BITS_7 = 7, LIBPLIX_PORT_BITS_8 = 8 } libplix_bits;

typedef enum {
  LIBPLIX_PORT_PARITY_NO = 0,
  LIBPLIX_PORT_PARITY_ODD = 1,
  LIBPLIX_PORT_PARITY_EVEN = 2,
  LIBPLIX_PORT_PARITY_MARK = 3,
  LIBPLIX_PORT_PARITY_SPACE = 4
} libplix_parity;

typedef enum { LIBPLIX_PORT_SB_1 = 0, LIBPLIX_PORT_SB_1_5 = 1, LIBPLIX_PORT_SB_2 = 2 } libplix_stopbits;
}
#endif

namespace Plix10::Ports {

// Driver error codes raised by the ports (default texts apply: descriptions stay empty).
inline constexpr int kErrorNoConnection = 2;        // "Нет связи"
inline constexpr int kErrorPortBusy = 3;            // "Порт занят"
inline constexpr int kErrorPortNotAvailable = 4;    // "Порт недоступен"
inline constexpr int kErrorInternal = 6;            // "Внутренняя ошибка библиотеки"

}  // namespace Plix10::Ports
