// A firmware component's version as the register reports it in "22":
// three numbers and the text they were read from. Versions compare by
// their numbers only, so a release candidate equals its release.
#pragma once

#include <cstdint>
#include <string>

namespace Plix10::FiscalPrinter::Quen {

class FwVersion {
 public:
  FwVersion() = default;
  FwVersion(uint16_t major, uint16_t minor, uint16_t build, const std::wstring& text)
      : major_(major), minor_(minor), build_(build), text_(text) {}

  // "major.minor.build" with an optional "-suffix"; any other shape keeps
  // its text with the numbers 0. "5.0.0" is what a register without the
  // component answers: the default value.
  static FwVersion fromString(const std::wstring& text);

  std::wstring asString() const;
  uint64_t asNumber() const;
  bool isReleaseCandidate() const;

  uint16_t major() const { return major_; }
  uint16_t minor() const { return minor_; }
  uint16_t build() const { return build_; }
  const std::wstring& text() const { return text_; }

  bool operator<(const FwVersion& other) const { return asNumber() < other.asNumber(); }
  bool operator>(const FwVersion& other) const { return asNumber() > other.asNumber(); }
  bool operator<=(const FwVersion& other) const { return asNumber() <= other.asNumber(); }
  bool operator>=(const FwVersion& other) const { return asNumber() >= other.asNumber(); }
  bool operator==(const FwVersion& other) const { return asNumber() == other.asNumber(); }
  bool operator!=(const FwVersion& other) const { return asNumber() != other.asNumber(); }

 private:
  uint16_t major_ = 0;
  uint16_t minor_ = 0;
  uint16_t build_ = 0;
  std::wstring text_;
};

}  // namespace Plix10::FiscalPrinter::Quen
