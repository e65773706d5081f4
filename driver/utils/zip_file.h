// Reader of the ZIP archives that firmware packages come in: lists the
// entries by walking the local file headers, inflates one entry into a byte
// buffer and extracts a whole archive into a folder. Only deflated entries can
// be read; every inflated entry is checked against its CRC-32 and size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Plix10::Utils {

class ZipFile {
 public:
  struct ZipFileInfo {
    std::string name;  // UTF-8, as stored
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t dataPosition = 0;  // where the entry's compressed data begins
    uint32_t crc32 = 0;         // as the local header gives it
    uint16_t method = 0;
    uint16_t flags = 0;
  };

  explicit ZipFile(const std::wstring& path);

  // False only when the file cannot be opened; an archive without readable
  // entries, or a folder, lists nothing. A header cut short by the end of the file throws
  // driver error 6.
  bool open();
  std::vector<ZipFileInfo> files() const;
  // The first entry whose name is byte-equal; an entry with an empty name and
  // all numbers 0 when there is none.
  ZipFileInfo findFile(const std::wstring& name) const;

  // Inflates the entry. True only when the output has the header's size and
  // CRC-32; otherwise the buffer is left empty. `Buffer` is any byte buffer
  // that takes a std::vector<uint8_t> by assignment (CmdBuf does).
  template <class Buffer>
  bool fileToBuffer(const ZipFileInfo& entry, Buffer& buffer) const {
    std::vector<uint8_t> bytes;
    bool ok = inflateEntry(entry, bytes);
    buffer = bytes;
    return ok;
  }

  // Writes every readable entry below the folder, creating it when missing.
  // A name that would lead outside it ("/x", "../x", "a/../../x") stops the
  // extraction with driver error 6; entries already written stay.
  void extractFilesTo(const std::wstring& destination);

 private:
  bool inflateEntry(const ZipFileInfo& entry, std::vector<uint8_t>& out) const;
  uint16_t read16(size_t position) const;
  uint32_t read32(size_t position) const;
  // Reads one local header whose signature has been read at `position` - 4;
  // leaves `position` at the entry's data.
  ZipFileInfo readHeader(size_t& position) const;

  std::wstring path_;
  std::vector<uint8_t> content_;
  int32_t readPosition_ = 0;
  std::vector<ZipFileInfo> entries_;
};

}  // namespace Plix10::Utils
