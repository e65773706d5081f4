#include "driver/utils/zip_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include <zlib.h>

#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Utils {

namespace {

constexpr const char* kCategory = "FiscalPrinter";
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr size_t kLocalHeaderSize = 30;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
// Deflate never expands data by more than about 1032 times; a header that
// claims more is lying, and we would not allocate for it.
constexpr uint64_t kMaxDeflateRatio = 1032;
// The first output block; it doubles as the entry inflates.
constexpr size_t kFirstOutputBlock = 64 * 1024;

std::wstring wide(const std::string& utf8) { return Encodings::to_wchar(utf8, Encodings::Utf8); }

[[noreturn]] void rangeError() {
  // The same failure as reading past the end of a command buffer.
  Logger::instance().error("CmdBuf", L"Ошибка работы с буфером команд");
  throw Exception(6, L"");
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// A name from the archive must stay below the destination folder.
bool isSafeEntryName(const std::string& name) {
  if (!name.empty() && name[0] == '/') return false;
  if (name.find('\0') != std::string::npos) return false;
  for (const auto& part : splitPath(name)) {
    if (part == "..") return false;
  }
  return true;
}

// Creates every missing folder from `parts[0]` to `parts[count - 1]`.
void makeFolders(const std::string& root, const std::vector<std::string>& parts, size_t count) {
  std::string path = root;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += parts[i];
    ::mkdir(path.c_str(), 0700);  // an existing folder is fine
  }
}

// Inflates raw deflate data into `out`, which grows with what actually comes
// out and stops at `limit` bytes: the size a header claims is never allocated
// up front, so a few bytes claiming gigabytes fail once their input runs out.
// Answers zlib's last result (Z_STREAM_END at the end of the deflate data).
int inflateBounded(const uint8_t* data, size_t length, size_t limit, std::vector<uint8_t>& out) {
  out.clear();
  z_stream stream{};
  int result = inflateInit2(&stream, -MAX_WBITS);
  if (result != Z_OK) return result;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(length);
  size_t produced = 0;
  while (produced < limit) {
    if (produced == out.size()) {
      const size_t grown = out.empty() ? kFirstOutputBlock : out.size() * 2;
      out.resize(grown < limit ? grown : limit);
    }
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    result = inflate(&stream, Z_NO_FLUSH);
    produced = out.size() - stream.avail_out;
    if (result != Z_OK) break;  // the end, an error, or no input left (Z_BUF_ERROR)
  }
  inflateEnd(&stream);
  out.resize(produced);
  return result;
}

}  // namespace

ZipFile::ZipFile(const std::wstring& path) : path_(path) {}

uint16_t ZipFile::read16(size_t position) const {
  if (position > content_.size() || content_.size() - position < 2) rangeError();
  return static_cast<uint16_t>(content_[position] | (content_[position + 1] << 8));
}

uint32_t ZipFile::read32(size_t position) const {
  if (position > content_.size() || content_.size() - position < 4) rangeError();
  return static_cast<uint32_t>(content_[position]) | (static_cast<uint32_t>(content_[position + 1]) << 8) |
         (static_cast<uint32_t>(content_[position + 2]) << 16) | (static_cast<uint32_t>(content_[position + 3]) << 24);
}

ZipFile::ZipFileInfo ZipFile::readHeader(size_t& position) const {
  const size_t header = position - 4;
  ZipFileInfo info;
  // Version needed, times and dates are read past, as the format has them.
  info.flags = read16(header + 6);
  info.method = read16(header + 8);
  info.crc32 = read32(header + 14);
  info.compressedSize = read32(header + 18);
  info.uncompressedSize = read32(header + 22);
  const uint16_t nameLength = read16(header + 26);
  const uint16_t extraLength = read16(header + 28);
  position = header + kLocalHeaderSize;
  if (content_.size() - position < nameLength) rangeError();
  info.name.assign(reinterpret_cast<const char*>(content_.data() + position), nameLength);
  position += nameLength + extraLength;
  info.dataPosition = static_cast<uint32_t>(position);
  return info;
}

bool ZipFile::open() {
  const std::string path = Encodings::to_char(path_, Encodings::Utf8);
  std::ifstream file(path, std::ios::binary);
  // A folder opens as a stream that reads nothing: an archive without entries.
  if (!file) {
    Logger::instance().error(kCategory, L"Не удалось открыть файл %ls", path_.c_str());
    return false;
  }
  content_.clear();
  entries_.clear();
  readPosition_ = 0;
  char chunk[1024];
  while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
    content_.insert(content_.end(), chunk, chunk + file.gcount());
  }

  size_t position = static_cast<size_t>(readPosition_);
  while (position < content_.size()) {
    if (read32(position) != kLocalHeaderSignature) break;
    position += 4;
    ZipFileInfo info = readHeader(position);
    entries_.push_back(info);
    position += info.compressedSize;
  }
  readPosition_ = static_cast<int32_t>(position);
  return true;
}

std::vector<ZipFile::ZipFileInfo> ZipFile::files() const { return entries_; }

ZipFile::ZipFileInfo ZipFile::findFile(const std::wstring& name) const {
  const std::string wanted = Encodings::to_char(name, Encodings::Utf8);
  for (const auto& entry : entries_) {
    if (entry.name == wanted) return entry;
  }
  return {};
}

bool ZipFile::inflateEntry(const ZipFileInfo& entry, std::vector<uint8_t>& out) const {
  out.clear();
  if (entry.name.empty()) return false;  // the empty entry of a name not found
  if ((entry.flags & kFlagDataDescriptor) && entry.compressedSize == 0) {
    // The sizes and CRC-32 follow the data and were never read: an empty
    // result here would be a lie.
    Logger::instance().error(kCategory, L"Размер файла %ls в архиве не указан", wide(entry.name).c_str());
    return false;
  }
  // Only the bytes present can be inflated, whatever the header claims.
  const uint8_t* data = nullptr;
  size_t length = 0;
  if (entry.dataPosition < content_.size()) {
    const size_t available = content_.size() - entry.dataPosition;
    length = entry.compressedSize < available ? entry.compressedSize : available;
    data = content_.data() + entry.dataPosition;
  }
  if (entry.uncompressedSize > static_cast<uint64_t>(length) * kMaxDeflateRatio + 64) {
    Logger::instance().error(kCategory, L"Некорректный размер файла %ls в архиве", wide(entry.name).c_str());
    return false;
  }

  size_t produced = 0;
  uint32_t crc = 0;
  if (entry.uncompressedSize > 0) {
    const int result = inflateBounded(data, length, entry.uncompressedSize, out);
    if (result == Z_MEM_ERROR) {
      Logger::instance().error(kCategory, L"Z_MEM_ERROR error");
    } else if (result == Z_DATA_ERROR) {
      Logger::instance().error(kCategory, L"Z_DATA_ERROR error");
    } else if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      Logger::instance().error(kCategory, L"Unknown unpack error (%d)", result);
    }
    produced = out.size();
    crc = static_cast<uint32_t>(::crc32(0L, out.data(), static_cast<uInt>(produced)));
  }

  // Counting bytes is not enough: a header that understates the size, or a
  // stored entry that happens to inflate, gives the right count of wrong bytes.
  if (produced != entry.uncompressedSize || crc != entry.crc32) {
    Logger::instance().error(kCategory, L"Файл %ls в архиве повреждён: %u байт, CRC-32 %08X вместо %u байт, %08X",
                             wide(entry.name).c_str(), static_cast<unsigned>(produced), crc, entry.uncompressedSize,
                             entry.crc32);
    out.clear();
    return false;
  }
  return true;
}

void ZipFile::extractFilesTo(const std::wstring& destination) {
  const std::string destinationUtf8 = Encodings::to_char(destination, Encodings::Utf8);
  const std::vector<std::string> destinationParts = splitPath(destinationUtf8);
  const std::string root = !destinationUtf8.empty() && destinationUtf8[0] == '/' ? "/" : "";
  makeFolders(root, destinationParts, destinationParts.size());
  std::string base = root;
  for (const auto& part : destinationParts) {
    if (!base.empty() && base.back() != '/') base += '/';
    base += part;
  }

  size_t position = 0;
  readPosition_ = 0;
  while (position + 4 <= content_.size()) {
    const uint32_t signature = read32(position);
    position += 4;
    // The central directory and anything else between entries is stepped over.
    if (signature != kLocalHeaderSignature) continue;

    ZipFileInfo info = readHeader(position);
    if (!isSafeEntryName(info.name)) {
      throw Exception(6, L"Недопустимое имя файла в архиве: " + wide(info.name));
    }
    const std::vector<std::string> nameParts = splitPath(info.name);
    // A folder is told by its trailing "/", not by an empty body: an empty
    // file stays an empty file, it does not turn into a folder of its name.
    const bool isFolder = !info.name.empty() && info.name.back() == '/';
    if (isFolder) {
      makeFolders(base, nameParts, nameParts.size());
    } else if (!nameParts.empty()) {
      std::vector<uint8_t> bytes;
      if (inflateEntry(info, bytes)) {
        // A file's folders are made even when the archive has no entries for them.
        makeFolders(base, nameParts, nameParts.size() - 1);
        std::string target = base;
        for (const auto& part : nameParts) {
          if (!target.empty() && target.back() != '/') target += '/';
          target += part;
        }
        std::ofstream file(target, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) Logger::instance().error(kCategory, L"Не удалось записать файл %ls", wide(target).c_str());
      }
    }
    position = position < content_.size() && info.compressedSize < content_.size() - position
                   ? position + info.compressedSize
                   : content_.size();
    readPosition_ = static_cast<int32_t>(position);
    Logger::instance().info(kCategory, L"lfh.filename = %ls (%d)", wide(info.name).c_str(), info.method);
  }
}

}  // namespace Plix10::Utils
