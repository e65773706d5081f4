/*
 * Turns the tags collected between the opening and the close of a registration report into a new
 * numbered registration in the fiscal storage. Opening marks where the report's tags begin in the
 * shared document log; closing merges the previous registration's tags with those logged since,
 * then writes the result to the storage, the report and the register's own registration data. The
 * merge runs from the weakest source to the strongest, so its order decides which value wins. A
 * separate function puts the state back to a register that was never registered.
 */
#include "tools/p5sim/registration_report.h"

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>

#include "tools/p5sim/register_model.h"

namespace P5Sim {

namespace {

using TagValues = std::map<uint16_t, Bytes>;

constexpr uint16_t kRegistrationNumber = 1037;
constexpr uint16_t kUserVatin = 1018;
constexpr uint16_t kTaxationSystems = 1062;
constexpr uint16_t kFfdVersion = 1209;
constexpr uint16_t kConditionsOfUse = 1290;

// The flag tags that format 1.2 folds into tag 1290, with their bits.
const std::map<uint16_t, uint32_t> kFoldedFlags = {
    {1221, 0x2}, {1110, 0x4}, {1108, 0x20}, {1207, 0x40}, {1109, 0x200}, {1193, 0x400}, {1126, 0x800},
};
// The activities that exist only as bits of tag 1290.
constexpr uint32_t kMarking = 0x100;
constexpr uint32_t kPawnShop = 0x1000;
constexpr uint32_t kInsurance = 0x2000;
constexpr uint32_t kVending = 0x4000;
constexpr uint32_t kCatering = 0x8000;
constexpr uint32_t kWholesale = 0x10000;

// The caller must make sure that two bytes remain at this position. The bytes FD 03 give 0x03FD,
// tag 1021.
uint16_t littleEndian16(const Bytes& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The records of one "aA" field (tag, length, value; little-endian); a
// record cut short ends the field.
void readRecords(const Bytes& tlv, TagValues& into) {
  size_t at = 0;
  // Four bytes are the tag and the length. The records read before a short one stay in the map,
  // and a tag that comes again replaces its earlier value, which lets a later source override an
  // earlier one.
  while (at + 4 <= tlv.size()) {
    const uint16_t tag = littleEndian16(tlv, at);
    const size_t length = littleEndian16(tlv, at + 2);
    if (at + 4 + length > tlv.size()) return;
    into[tag] = Bytes(tlv.begin() + static_cast<long>(at) + 4, tlv.begin() + static_cast<long>(at + 4 + length));
    at += 4 + length;
  }
}

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A value shorter than four bytes leaves the upper bits zero, and bytes past the fourth are
// ignored. For example, 02 81 00 00 gives 0x8102: bits 0x8000, 0x100 and 0x2.
uint32_t maskOf(const TagValues& tags) {
  const auto found = tags.find(kConditionsOfUse);
  if (found == tags.end()) return 0;
  uint32_t mask = 0;
  for (size_t i = 0; i < found->second.size() && i < 4; ++i) mask |= static_cast<uint32_t>(found->second[i]) << (8 * i);
  return mask;
}

// A flag as the report carries it: its own tag, else its bit of tag 1290.
bool flagOf(const TagValues& tags, uint16_t tag) {
  const auto found = tags.find(tag);
  // A tag that is present decides alone, even when its value is 0 or empty and the bit in tag 1290
  // is set.
  if (found != tags.end()) return !found->second.empty() && found->second[0] == 1;
  const auto folded = kFoldedFlags.find(tag);
  return folded != kFoldedFlags.end() && (maskOf(tags) & folded->second) != 0;
}

// The first flag becomes bit 0, so the order of the list is the layout of the byte, and at most
// eight flags fit. With only the fourth flag set the result is 0x08.
uint8_t bitsOf(std::initializer_list<bool> flags) {
  uint8_t bits = 0;
  int bit = 0;
  for (bool flag : flags) bits |= static_cast<uint8_t>((flag ? 1 : 0) << bit++);
  return bits;
}

FnRegistrationResult resultOf(const TagValues& tags, const FnDocument& report) {
  const uint32_t mask = maskOf(tags);
  FnRegistrationResult result;
  result.dateTime = report.dateTime;
  // Throws if the tag is missing; the closing function puts both tags in the map before it calls
  // this.
  result.userVatin = textOf(tags.at(kUserVatin));
  result.registrationNumber = textOf(tags.at(kRegistrationNumber));
  const auto taxation = tags.find(kTaxationSystems);
  result.taxSystems = taxation == tags.end() || taxation->second.empty() ? 0 : taxation->second[0];
  result.workMode = bitsOf({flagOf(tags, 1056), flagOf(tags, 1002), flagOf(tags, 1001), flagOf(tags, 1109),
                            flagOf(tags, 1110), flagOf(tags, 1108), (mask & kCatering) != 0, (mask & kWholesale) != 0});
  result.extendedWorkMode =
      bitsOf({flagOf(tags, 1207), flagOf(tags, 1193), flagOf(tags, 1126), flagOf(tags, 1221), (mask & kMarking) != 0,
              (mask & kPawnShop) != 0, (mask & kInsurance) != 0, (mask & kVending) != 0});
  result.documentNumber = report.number;
  result.fiscalSign = report.fiscalSign;
  return result;
}

}  // namespace

void beginRegistrationReport(RegisterState& state, const Command& opening) {
  state.registration.reportFfd = opening.fields.size() > 2 ? textOf(opening.fields[2]) : state.registration.usedFfd;
  // The log also holds the tags of earlier documents, so the report's own are those from this
  // index on.
  state.registration.reportTagsFrom = state.tags.document.size();
}

void closeRegistrationReport(RegisterState& state, FnDocument& report) {
  RegistrationData& data = state.registration;
  FiscalStorage& storage = state.fiscalStorage;
  // The highest number in use, or 0 when the storage holds no registration; the new one then gets
  // number 1 and inherits nothing.
  const uint8_t previous = storage.registrations.empty() ? 0 : storage.registrations.rbegin()->first;
  const uint8_t number = static_cast<uint8_t>(previous + 1);

  // What the register keeps of the registration before, overwritten by
  // what the report was given; the register's own number and taxpayer
  // number stand when neither names them.
  TagValues tags;
  for (const auto& [key, record] : storage.parameters) {
    if (key.first == previous && previous != 0) readRecords(record, tags);
  }
  // Adds the value only if the previous registration had none. The report's tags are read after
  // this, so they still replace it.
  tags.emplace(kRegistrationNumber, data.registrationNumber);
  tags.emplace(kUserVatin, data.userVatin);
  for (size_t i = data.reportTagsFrom; i < state.tags.document.size(); ++i)
    readRecords(state.tags.document[i].tlv, tags);
  // Set last, so the format given at the opening wins over a tag 1209 among the report's tags. The
  // text "3" becomes the single byte 3.
  if (!data.reportFfd.empty()) tags[kFfdVersion] = {static_cast<uint8_t>(std::atoi(data.reportFfd.c_str()))};

  report.tlv.clear();
  for (const auto& [tag, value] : tags) {
    storage.setParameter(number, tag, value);
    // Takes back the whole record, header included, as the storage encoded it, so the report and
    // the storage hold the same bytes. The map is sorted, so the records follow in ascending order
    // of tag.
    const Bytes& record = storage.parameters[{number, tag}];
    report.tlv.insert(report.tlv.end(), record.begin(), record.end());
  }
  // Copies the date, number and fiscal sign from the report, so the caller must have filled them
  // in by now.
  storage.registrations[number] = resultOf(tags, report);
  storage.status.phase = 3;  // fiscal mode

  data.registrationNumber = tags[kRegistrationNumber];
  data.userVatin = tags[kUserVatin];
  data.count = number;
  data.dateTime = dateTimeText(report.dateTime);
  data.documentNumber = report.number;
  if (!data.reportFfd.empty()) data.usedFfd = data.reportFfd;
  // Cleared only after its last use above, so that this format is not carried into a later close.
  data.reportFfd.clear();

  state.status.fiscal = true;
  state.status.fnNotFiscal = false;
  // "33": one registration fewer left.
  if (!state.fnReports.validity.empty()) {
    // The count is kept as text: "29" becomes "28", and "0" stays "0".
    const int left = std::atoi(textOf(state.fnReports.validity[0]).c_str());
    state.fnReports.validity[0] = bytesOf(std::to_string(left > 0 ? left - 1 : 0));
  }
}

// The registration number, taxpayer number and date text in the registration data are left alone,
// so "32" answers a count of 0 with the old date, and the next report falls back on those two
// numbers if it names none.
void makeUnregistered(RegisterState& state) {
  state.status.fiscal = false;
  state.status.fnNotFiscal = true;
  state.fiscalStorage.status.phase = 1;  // ready for registration
  state.fiscalStorage.registrations.clear();
  state.fiscalStorage.parameters.clear();
  state.fiscalStorage.documents.clear();
  state.fiscalStorage.status.lastDocumentNumber = 0;
  state.registration.count = 0;
  state.registration.documentNumber = 0;
}

}  // namespace P5Sim
