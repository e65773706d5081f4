/*
 * Keeps documents as files, one folder per storage serial. A write builds a header of magic, form,
 * shift and date-time, appends raw bytes or encoded lines, and hands the whole to store, which
 * replaces the target file. A read goes through select, which lists the folder, filters by number
 * or by shift, parses the chosen files with Reader and returns entries in number order; bytesOf
 * and linesOf then keep the entries of one form. The writers and parse must agree on field order
 * and widths.
 */
#include "driver/frame/file_journal.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "driver/platform/file_replace.h"
#include "driver/platform/host_platform.h"
#include "driver/platform/os_files.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Journal {

namespace fs = std::filesystem;

namespace {

constexpr int kJournalError = 199;
// The first bytes of every file, with the layout's version: a file that
// does not start so is not ours and is reported, never guessed at.
constexpr char kMagic[] = {'P', 'J', 'D', '1'};
// The form byte follows the magic and tells parse how to read the rest. These values are on disk,
// so renumbering them would make stored documents unreadable or misread.
constexpr uint8_t kByteForm = 0;
constexpr uint8_t kLineForm = 1;
// No document of a register comes near this; a larger file is damaged.
constexpr uint64_t kLargestFile = 16u * 1024 * 1024;

[[noreturn]] void fail(const std::wstring& reason) { throw Utils::Exception(kJournalError, L"Ошибка: " + reason); }
[[noreturn]] void fail(const std::string& reason) { fail(Utils::Encodings::utf8_to_wstr(reason)); }

// Writes the lowest byte first, so 258 in width 4 becomes 02 01 00 00 on any machine. Bits above
// the width are dropped, so the caller picks a width that holds the value.
void putLittleEndian(std::string& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The length prefix counts UTF-8 bytes, not characters: a two-letter Cyrillic word is stored with
// length 4. Reader takes the same number of bytes back.
void putText(std::string& out, const std::wstring& text) {
  const std::string utf8 = Utils::Encodings::wstr_to_utf8(text);
  putLittleEndian(out, utf8.size(), 4);
  out += utf8;
}

// Always 17 bytes: 4 of magic, 1 of form, 4 of shift, 8 of date-time. A negative shift keeps its
// bit pattern and returns through the int32_t cast in parse; the date-time is widened as a signed
// value first, so its sign survives too.
std::string header(uint8_t form, int32_t shift, time_t dateTime) {
  std::string out(kMagic, sizeof kMagic);
  out.push_back(static_cast<char>(form));
  putLittleEndian(out, static_cast<uint32_t>(shift), 4);
  putLittleEndian(out, static_cast<uint64_t>(static_cast<int64_t>(dateTime)), 8);
  return out;
}

// Reads a stored file, checking every length against what is left.
class Reader {
 public:
  // Keeps a reference to the bytes, so the string must outlive the reader; the path is used only
  // to name the file in an error.
  Reader(const std::string& bytes, const fs::path& path) : bytes_(bytes), path_(path) {}

  uint64_t number(int width) {
    need(static_cast<size_t>(width));
    uint64_t value = 0;
    // The cast to uint8_t comes before widening because char may be signed: a byte FF would
    // otherwise spread ones over all the higher bits.
    for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at_ + i])) << (8 * i);
    at_ += static_cast<size_t>(width);
    return value;
  }
  std::string take(size_t count) {
    need(count);
    std::string out = bytes_.substr(at_, count);
    at_ += count;
    return out;
  }
  std::string rest() { return take(bytes_.size() - at_); }
  bool atEnd() const { return at_ == bytes_.size(); }
  [[noreturn]] void damaged() const { fail("повреждён файл " + path_.string()); }

 private:
  // at_ never passes the size, so the subtraction cannot wrap. Comparing at_ + count with the size
  // instead could overflow on a huge length read from a damaged file.
  void need(size_t count) const {
    if (bytes_.size() - at_ < count) damaged();
  }
  const std::string& bytes_;
  fs::path path_;
  size_t at_ = 0;
};

std::string readFile(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) fail(path.string() + ": " + error.message());
  // Checked before the content is read, so an oversized file is refused without being loaded into
  // memory.
  if (size > kLargestFile) fail("повреждён файл " + path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("не удалось открыть " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The document number comes from the file name, since the content does not hold it. In byte form
// all that follows the header is the document, so it may be empty; line form carries its own
// lengths and must end exactly at the last line.
FileJournal::Entry parse(const std::string& bytes, const fs::path& path, uint32_t number) {
  Reader reader(bytes, path);
  if (reader.take(sizeof kMagic) != std::string(kMagic, sizeof kMagic)) reader.damaged();
  FileJournal::Entry entry;
  entry.number = number;
  const auto form = static_cast<uint8_t>(reader.number(1));
  entry.shift = static_cast<int32_t>(reader.number(4));
  entry.dateTime = static_cast<int64_t>(reader.number(8));
  if (form == kByteForm) {
    const std::string data = reader.rest();
    entry.data = Utils::CmdBuf(std::vector<uint8_t>(data.begin(), data.end()));
    return entry;
  }
  if (form != kLineForm) reader.damaged();
  entry.lineForm = true;
  const uint64_t count = reader.number(4);
  // The count is not used to reserve memory. Each line takes at least 21 bytes, so a false count
  // soon runs out of data and ends in damaged().
  for (uint64_t i = 0; i < count; ++i) {
    IJournal::DocumentLine line;
    line.font = static_cast<int32_t>(reader.number(4));
    line.height = static_cast<int32_t>(reader.number(4));
    line.linespacing = static_cast<int32_t>(reader.number(4));
    line.brightness = static_cast<int32_t>(reader.number(4));
    line.doubleWidth = reader.number(1) != 0;
    line.text = Utils::Encodings::utf8_to_wstr(reader.take(reader.number(4)));
    entry.lines.push_back(std::move(line));
  }
  if (!reader.atEnd()) reader.damaged();
  return entry;
}

// A file name that is a document number written as we write it; anything
// else in the folder (temporary files among them) is not a document.
bool documentNumberOf(const std::string& name, uint32_t& number) {
  // Ten digits are enough for 4294967295, and any ten digits fit 64 bits, so stoull cannot throw
  // here. The range check below then turns away 4294967296 and above.
  if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string::npos) return false;
  // Refuses 007 but keeps 0, so no two names in a folder stand for the same number.
  if (name.size() > 1 && name[0] == '0') return false;
  const uint64_t value = std::stoull(name);
  if (value > UINT32_MAX) return false;
  number = static_cast<uint32_t>(value);
  return true;
}

// A read in one form answers the documents stored in that form.
std::vector<Utils::CmdBuf> bytesOf(std::vector<FileJournal::Entry> entries) {
  std::vector<Utils::CmdBuf> out;
  for (FileJournal::Entry& entry : entries) {
    if (!entry.lineForm) out.push_back(std::move(entry.data));
  }
  return out;
}

std::vector<IJournal::Lines> linesOf(std::vector<FileJournal::Entry> entries) {
  std::vector<IJournal::Lines> out;
  for (FileJournal::Entry& entry : entries) {
    if (entry.lineForm) out.push_back(std::move(entry.lines));
  }
  return out;
}

}  // namespace

FileJournal::FileJournal(const Settings& settings) {
  if (!settings.UseDocumentsJournal || settings.DocumentsJournalPath.empty()) {
    throw Utils::Exception(kJournalError, L"БД документов не настроена");
  }
  root_ = fs::path(Utils::Encodings::wstr_to_utf8(settings.DocumentsJournalPath));
}

fs::path FileJournal::storageFolder(const std::wstring& fnSerial) const {
  // The number comes from the register: it names a folder only when it is
  // one plain name.
  const std::string name = Utils::Encodings::wstr_to_utf8(fnSerial);
  // Two dots in a row are refused anywhere in the name, so x..y fails as well as a bare parent
  // reference.
  if (!Utils::isSafeFileNameComponent(name) || name.find("..") != std::string::npos) {
    fail(L"недопустимый номер ФН \"" + fnSerial + L"\"");
  }
  return root_ / name;
}

// Both writers end here. The number is named as unsigned, matching what documentNumberOf accepts:
// -1 would be stored as 4294967295.
void FileJournal::store(const std::wstring& fnSerial, int32_t number, const std::string& content) {
  const fs::path folder = storageFolder(fnSerial);
  Utils::OSUtils::makeFolders(folder.string());
  const fs::path target = folder / std::to_string(static_cast<uint32_t>(number));
  // The suffix holds characters other than digits, so select passes over a temporary file that is
  // still in the folder.
  const std::string temporary =
      target.string() + ".tmp-" + Utils::Encodings::wstr_to_utf8(Utils::OSUtils::generateUniqueString(this));
  const Utils::FileReplaceResult result = Utils::replaceFileContent(target.string(), content, temporary);
  if (!result.written) fail(target.string() + ": " + result.reason);
}

void FileJournal::writeDocument(const std::wstring& fnSerial, int32_t shift, int32_t number, const Utils::CmdBuf& data,
                                time_t dateTime) {
  std::string content = header(kByteForm, shift, dateTime);
  // An empty document adds nothing and is stored as the header alone, which parse reads back as
  // empty data.
  if (data.size() > 0) content.append(reinterpret_cast<const char*>(data.constData()), data.size());
  store(fnSerial, number, content);
}

void FileJournal::writeDocumentLines(const std::wstring& fnSerial, int32_t shift, int32_t number, const Lines& lines,
                                     time_t dateTime) {
  std::string content = header(kLineForm, shift, dateTime);
  putLittleEndian(content, lines.size(), 4);
  for (const DocumentLine& line : lines) {
    // The order and widths here mirror the loop in parse; a change to one needs the same change to
    // the other, and files already stored keep the old layout.
    putLittleEndian(content, static_cast<uint32_t>(line.font), 4);
    putLittleEndian(content, static_cast<uint32_t>(line.height), 4);
    putLittleEndian(content, static_cast<uint32_t>(line.linespacing), 4);
    putLittleEndian(content, static_cast<uint32_t>(line.brightness), 4);
    content.push_back(line.doubleWidth ? 1 : 0);
    putText(content, line.text);
  }
  store(fnSerial, number, content);
}

// The serial is checked first, so a bad one fails even with an empty range. A reversed range or a
// storage without a folder gives an empty result, not an error.
std::vector<FileJournal::Entry> FileJournal::select(const std::wstring& fnSerial, Key key, uint32_t first,
                                                    uint32_t last) const {
  const fs::path folder = storageFolder(fnSerial);
  std::vector<Entry> found;
  if (first > last) return found;
  std::error_code error;
  if (!fs::exists(folder, error)) return found;
  std::vector<std::pair<uint32_t, fs::path>> files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    uint32_t number = 0;
    if (!it->is_regular_file(error) || !documentNumberOf(it->path().filename().string(), number)) continue;
    // A number is known from the name, so files outside the range are never opened. The shift is
    // known only from the content, so a read by shift parses every document and one damaged file
    // fails it all.
    if (key == Key::Number && (number < first || number > last)) continue;
    files.emplace_back(number, it->path());
  }
  if (error) fail(folder.string() + ": " + error.message());
  // Directory order is unspecified. The pairs sort by numeric value first, so 9 comes before 10,
  // which sorting by name would reverse.
  std::sort(files.begin(), files.end());
  for (const auto& [number, path] : files) {
    Entry entry = parse(readFile(path), path, number);
    const auto shift = static_cast<uint32_t>(entry.shift);
    if (key == Key::Shift && (shift < first || shift > last)) continue;
    found.push_back(std::move(entry));
  }
  return found;
}

std::vector<Utils::CmdBuf> FileJournal::getDocumentsByNumbers(const std::wstring& fnSerial, uint32_t first,
                                                              uint32_t last) {
  return bytesOf(select(fnSerial, Key::Number, first, last));
}

std::vector<Utils::CmdBuf> FileJournal::getDocumentsByShifts(const std::wstring& fnSerial, uint32_t first,
                                                             uint32_t last) {
  return bytesOf(select(fnSerial, Key::Shift, first, last));
}

std::vector<IJournal::Lines> FileJournal::getDocumentsLinesByNumbers(const std::wstring& fnSerial, uint32_t first,
                                                                     uint32_t last) {
  return linesOf(select(fnSerial, Key::Number, first, last));
}

std::vector<IJournal::Lines> FileJournal::getDocumentsLinesByShifts(const std::wstring& fnSerial, uint32_t first,
                                                                    uint32_t last) {
  return linesOf(select(fnSerial, Key::Shift, first, last));
}

}  // namespace Plix10::FiscalPrinter::Journal
