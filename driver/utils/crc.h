// Table-driven CRCs, most significant bit first, without reflection or final
// XOR; the caller chooses the initial value and may continue a running CRC.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Plix10::Utils {

// Polynomial 0x1021; from 0 this is CRC-16/XMODEM (the firmware container's).
uint16_t crc16_ccitt(const uint8_t* data, size_t length, uint16_t crc);

// Polynomial 0x04C11DB7; from 0xFFFFFFFF this is CRC-32/MPEG-2 (the key of
// checked marking codes). A length below 1 leaves `crc` as it is.
uint32_t crc32(const uint8_t* data, int length, uint32_t crc);

}  // namespace Plix10::Utils
