// Small helpers of the dispatcher and the settings code: splitting and
// joining, Base64 of document fields, the environment, the home folder, a
// sleep, XML as wide text and the host's byte order.
#pragma once

#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

namespace Quen::Component1C::Utils {

// The separator characters of one split.
template <class CharT>
class SymbolSet {
 public:
  explicit SymbolSet(const std::basic_string<CharT>& symbols) : m_symbols(symbols) {}
  virtual ~SymbolSet() = default;
  bool contains(CharT c) const { return m_symbols.find(c) != std::basic_string<CharT>::npos; }

 private:
  std::basic_string<CharT> m_symbols;
};

template <class CharT>
std::vector<std::basic_string<CharT>> splitT(const std::basic_string<CharT>& text,
                                             const std::basic_string<CharT>& separators, bool keepEmpty) {
  SymbolSet<CharT> set(separators);
  std::vector<std::basic_string<CharT>> pieces;
  std::basic_string<CharT> current;
  for (CharT c : text) {
    if (set.contains(c)) {
      if (keepEmpty || !current.empty()) pieces.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (keepEmpty || !current.empty()) pieces.push_back(current);
  return pieces;
}

std::vector<std::string> split(const std::string& text, char separator, bool keepEmpty);
std::vector<std::string> split(const std::string& text, const std::string& separators, bool keepEmpty);
std::vector<std::wstring> split(const std::wstring& text, const std::wstring& separators, bool keepEmpty);
std::string join(const std::vector<std::string>& parts, const std::string& separator);
std::wstring join(const std::vector<std::wstring>& parts, const std::wstring& separator);

// Standard Base64; decoding ends at '=', at white space or any other
// character outside the alphabet, and keeps the bytes before it.
std::string decode64(const std::string& text);

std::wstring getenv(const std::wstring& name);
// The add-in's home folder, with its closing separator; reported to 1C as
// the log path: the driver's home, VKD10_HOME when it is set.
std::wstring homeDirectory();
// Sleeps the whole span, resuming after a signal for the time that remains.
void msleep(int milliseconds);
std::wstring documentToString(const tinyxml2::XMLDocument& document);
bool HostBigEndian();

}  // namespace Quen::Component1C::Utils
