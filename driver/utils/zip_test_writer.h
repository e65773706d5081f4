// A writer of small ZIP archives for tests: local headers, data and a
// central directory as archivers write them, with overrides that make an
// entry lie about itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace Plix10::Utils::ZipTest {

inline std::string deflateRaw(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline uint32_t crcOf(const std::string& data) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// One entry of a hand-built archive; the overrides make it lie.
struct Entry {
  std::string name;
  std::string data;
  uint16_t method = 8;
  uint16_t flags = 0;
  std::optional<uint32_t> crc;
  std::optional<uint32_t> uncompressedSize;
  std::optional<std::string> stored;  // the bytes written as the entry's data
  std::optional<uint32_t> compressedSize;
};

inline void put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Local headers and data, then a central directory, as archivers write them.
inline std::string buildZip(const std::vector<Entry>& entries) {
  std::string out, central;
  for (const auto& e : entries) {
    const std::string body = e.stored ? *e.stored : e.method == 8 ? deflateRaw(e.data) : e.data;
    const uint32_t crc = e.crc.value_or(crcOf(e.data));
    const uint32_t size = e.uncompressedSize.value_or(static_cast<uint32_t>(e.data.size()));
    const uint32_t offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, 0);
    put16(out, 0x5A21);
    put32(out, crc);
    put32(out, e.compressedSize.value_or(static_cast<uint32_t>(body.size())));
    put32(out, size);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 4);
    out += e.name;
    out += std::string("\x55\x54\x00\x00", 4);  // an empty extra field record
    out += body;

    put32(central, 0x02014B50);
    put16(central, 20);
    put16(central, 20);
    put16(central, e.flags);
    put16(central, e.method);
    put32(central, 0x5A210000);
    put32(central, crc);
    put32(central, static_cast<uint32_t>(body.size()));
    put32(central, size);
    put16(central, static_cast<uint32_t>(e.name.size()));
    put32(central, 0);
    put32(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += e.name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054B50);
  put32(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

}  // namespace Plix10::Utils::ZipTest
