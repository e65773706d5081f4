// The title of a packet's dump line: "<direction><channel> (XX)".
#pragma once

#include <string>
#include <string_view>

namespace Plix10::FiscalPrinter::Quen {

// `value` as "%02X" writes it: upper-case hex, at least two digits, a
// negative one as its unsigned bits. Made for every packet of a receipt, so
// it is put together by hand instead of through a format.
inline std::wstring packetDumpTitle(const wchar_t* direction, const wchar_t* channel, int value) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  const std::wstring_view directionText(direction);
  const std::wstring_view channelText(channel);
  std::wstring title;
  title.reserve(directionText.size() + channelText.size() + 12);  // " (" and up to eight digits and ")"
  title += directionText;
  title += channelText;
  title += L" (";
  const auto bits = static_cast<unsigned>(value);
  int shift = static_cast<int>(sizeof(unsigned) * 8) - 4;
  while (shift > 4 && ((bits >> shift) & 0x0F) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) title.push_back(kDigits[(bits >> shift) & 0x0F]);
  title += L')';
  return title;
}

}  // namespace Plix10::FiscalPrinter::Quen
