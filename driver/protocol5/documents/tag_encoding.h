// The byte forms that documents put into fiscal tags and item commands:
// money as the storage's variable-length number, library tax types as the
// register's tax numbers, the text tags that must hold no control bytes,
// the tags that carry personal data, and the register's date-time texts.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/number.h"

namespace Plix10::FiscalPrinter::Quen {

// The sum in kopecks, least significant byte first, at most 6 bytes; high
// zero bytes dropped while more than one is left.
Utils::CmdBuf moneyToVLN(const Utils::Number& sum);

// The register's tax number of a libplix_tax_type; error 144 (default
// text) for LIBPLIX_TAX_DEPARTMENT, LIBPLIX_TAX_INVALID and unknown values.
uint8_t taxTypeToDeviceTax(int taxType);

// Fails with error 271, naming the tag and the 1-based position, when a text
// tag holds a byte of 0x1F or below; other tags pass unchecked.
void checkCodingFNTags(int tag, const Utils::CmdBuf& value);

// Tags whose values identify a person or a payment: their exchanges are
// sensitive, so the command log shows only field lengths.
bool isPersonalDataTag(int tag);

// Calendar fields of the register (year within the century) as UTC seconds;
// all fields 0 give 0.
time_t convertDateTimeToUnix(int year, int month, int day, int hour, int minute, int second);
// The register's text "DDMMYY[HH[MM[SS]]]" as UTC seconds; 0 for a zero
// date with a zero hour and minute. A text too short for day, month and
// year, or with a non-digit where a field is read, fails with error 77.
time_t convertDateTimeToUnix(const std::string& text, bool ignoreSeconds);

}  // namespace Plix10::FiscalPrinter::Quen
