// The driver's growable byte buffer. Commands are built and answers parsed
// in it, ports read into it and write from it, TLV values live in it. It is
// a value type: copying a buffer copies its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/utils/encodings.h"

namespace Plix10::Utils {

class CmdBuf {
 public:
  using iterator = std::vector<uint8_t>::iterator;
  using const_iterator = std::vector<uint8_t>::const_iterator;

  CmdBuf() = default;
  // `size` zero bytes; 0 or a negative size gives an empty buffer.
  explicit CmdBuf(int size);
  CmdBuf(const uint8_t* data, size_t length);
  CmdBuf(const std::vector<uint8_t>& bytes);  // NOLINT: a byte vector is a buffer
  CmdBuf(const CmdBuf&) = default;
  CmdBuf(CmdBuf&&) noexcept = default;
  CmdBuf& operator=(const CmdBuf&) = default;
  CmdBuf& operator=(CmdBuf&&) noexcept = default;
  CmdBuf& operator=(const std::vector<uint8_t>& bytes);

  // Replaces the content; null data or length 0 leaves the buffer as it is.
  void assign(const uint8_t* data, size_t length);
  CmdBuf& clear();

  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  // Null for an empty buffer, never a pointer to an empty array.
  uint8_t* data() { return bytes_.empty() ? nullptr : bytes_.data(); }
  const uint8_t* data() const { return constData(); }
  const uint8_t* constData() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  iterator begin() { return bytes_.begin(); }
  iterator end() { return bytes_.end(); }
  const_iterator begin() const { return bytes_.begin(); }
  const_iterator end() const { return bytes_.end(); }
  std::vector<uint8_t> buffer() const { return bytes_; }

  // Checked: an index outside the buffer logs the "CmdBuf" error line and
  // throws error 6 with an empty description.
  uint8_t& operator[](int index);
  const uint8_t& operator[](int index) const;

  // Index of the first byte equal to `byte`, or -1.
  int find(uint8_t byte) const;

  bool operator==(const CmdBuf& other) const { return bytes_ == other.bytes_; }
  bool operator!=(const CmdBuf& other) const { return !(*this == other); }

  void push_back(uint8_t byte) { bytes_.push_back(byte); }
  CmdBuf& append(const uint8_t* data, size_t length);
  CmdBuf& append(const CmdBuf& other);
  CmdBuf& operator+=(const CmdBuf& other) { return append(other); }
  CmdBuf operator+(const CmdBuf& other) const;

  // Inserts before the byte at `position`. A position at or past the end of
  // a non-empty buffer (or a negative one) does nothing: append adds at the
  // end. Into an empty buffer the bytes go at position 0.
  void insert(int position, const uint8_t* data, size_t length);
  void insert(int position, uint8_t byte);
  void insert(int position, const CmdBuf& other);

  // Takes out `count` bytes from `position`; a range that does not lie
  // wholly inside the buffer leaves it unchanged.
  void remove(int position, size_t count);
  void resize(size_t count, uint8_t fill = 0x00);

  CmdBuf left(size_t n) const;
  CmdBuf right(size_t n) const;
  // Up to `n` bytes from `position`; empty when `position` is at or past
  // the end.
  CmdBuf mid(size_t position, size_t n) const;

  // Every byte, zero bytes included.
  std::string asCString() const;
  std::wstring asString(Encodings::Encoding encoding) const;
  static CmdBuf fromString(const std::string& text);
  static CmdBuf fromString(const std::wstring& text, Encodings::Encoding encoding);
  // Decimal digits in ASCII, no sign, no leading zeros.
  static CmdBuf fromNumberString(uint64_t value);

 private:
  [[noreturn]] static void throwIndexError();

  std::vector<uint8_t> bytes_;
};

}  // namespace Plix10::Utils
