/*
 * Implements the byte buffer as a thin layer over one std::vector. Missing data and positions that
 * do not fit are quietly ignored or clamped by the editing and slicing methods, while indexing
 * logs and throws. The pointer overloads hold the null and length checks that the other forms lean
 * on, and text goes in and out through std::string so that zero bytes survive.
 */
#include "driver/utils/cmd_buf.h"

#include "driver/logging/logger.h"
#include "driver/utils/exception.h"

namespace Plix10::Utils {

CmdBuf::CmdBuf(int size) {
  // The test comes before the cast because a negative int turned into size_t would ask for an
  // enormous allocation.
  if (size > 0) bytes_.assign(static_cast<size_t>(size), 0x00);
}

CmdBuf::CmdBuf(const uint8_t* data, size_t length) { assign(data, length); }

CmdBuf::CmdBuf(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

CmdBuf& CmdBuf::operator=(const std::vector<uint8_t>& bytes) {
  bytes_ = bytes;
  return *this;
}

void CmdBuf::assign(const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0) return;
  bytes_.assign(data, data + length);
}

CmdBuf& CmdBuf::clear() {
  bytes_.clear();
  return *this;
}

// Logs before throwing, so the error line exists even if a caller swallows the exception. It does
// not return, which is why the index operators need no other branch.
void CmdBuf::throwIndexError() {
  Logger::instance().error("CmdBuf", L"Ошибка работы с буфером команд");
  throw Exception(6, L"");
}

uint8_t& CmdBuf::operator[](int index) {
  // An index equal to the size is rejected too, so an empty buffer has no valid index at all.
  if (index < 0 || static_cast<size_t>(index) >= bytes_.size()) throwIndexError();
  return bytes_[static_cast<size_t>(index)];
}

const uint8_t& CmdBuf::operator[](int index) const {
  if (index < 0 || static_cast<size_t>(index) >= bytes_.size()) throwIndexError();
  return bytes_[static_cast<size_t>(index)];
}

int CmdBuf::find(uint8_t byte) const {
  for (size_t i = 0; i < bytes_.size(); ++i) {
    if (bytes_[i] == byte) return static_cast<int>(i);
  }
  return -1;
}

CmdBuf& CmdBuf::append(const uint8_t* data, size_t length) {
  if (data != nullptr && length != 0) bytes_.insert(bytes_.end(), data, data + length);
  return *this;
}

CmdBuf& CmdBuf::append(const CmdBuf& other) {
  // Copy first: appending a buffer to itself must not read moving storage.
  if (&other == this) {
    std::vector<uint8_t> copy(bytes_);
    bytes_.insert(bytes_.end(), copy.begin(), copy.end());
    return *this;
  }
  bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
  return *this;
}

CmdBuf CmdBuf::operator+(const CmdBuf& other) const {
  CmdBuf result(*this);
  result.append(other);
  return result;
}

void CmdBuf::insert(int position, const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0) return;
  // An empty buffer has no byte to insert before, so the position is not looked at here, not even
  // a negative one.
  if (bytes_.empty()) {
    bytes_.assign(data, data + length);
    return;
  }
  if (position < 0 || static_cast<size_t>(position) >= bytes_.size()) return;
  // `data` may point into this buffer; take a copy before the storage moves.
  std::vector<uint8_t> inserted(data, data + length);
  bytes_.insert(bytes_.begin() + position, inserted.begin(), inserted.end());
}

// The byte arrives by value, so its address is that of a local copy and not of a place inside the
// buffer.
void CmdBuf::insert(int position, uint8_t byte) { insert(position, &byte, 1); }

// An empty `other` hands over a null pointer and is ignored. Inserting a buffer into itself works
// because the pointer form copies the bytes first.
void CmdBuf::insert(int position, const CmdBuf& other) { insert(position, other.constData(), other.size()); }

void CmdBuf::remove(int position, size_t count) {
  if (position < 0 || count == 0) return;
  // Written so that a huge count cannot wrap the sum around.
  if (count > bytes_.size() || static_cast<size_t>(position) > bytes_.size() - count) return;
  bytes_.erase(bytes_.begin() + position, bytes_.begin() + position + static_cast<ptrdiff_t>(count));
}

void CmdBuf::resize(size_t count, uint8_t fill) { bytes_.resize(count, fill); }

CmdBuf CmdBuf::left(size_t n) const {
  if (n >= bytes_.size()) return *this;
  return CmdBuf(std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(n)));
}

CmdBuf CmdBuf::right(size_t n) const {
  if (n >= bytes_.size()) return *this;
  return CmdBuf(std::vector<uint8_t>(bytes_.end() - static_cast<ptrdiff_t>(n), bytes_.end()));
}

CmdBuf CmdBuf::mid(size_t position, size_t n) const {
  if (position >= bytes_.size()) return CmdBuf();
  size_t rest = bytes_.size() - position;
  // Comparing with the rest avoids computing position + n, which could wrap for a huge n. For 4
  // bytes, mid(2, 10) has a rest of 2 and returns the last two bytes.
  if (n > rest) return right(rest);
  auto first = bytes_.begin() + static_cast<ptrdiff_t>(position);
  return CmdBuf(std::vector<uint8_t>(first, first + static_cast<ptrdiff_t>(n)));
}

std::string CmdBuf::asCString() const { return std::string(bytes_.begin(), bytes_.end()); }

std::wstring CmdBuf::asString(Encodings::Encoding encoding) const {
  if (bytes_.empty()) return std::wstring();
  return Encodings::to_wchar(asCString(), encoding);
}

CmdBuf CmdBuf::fromString(const std::string& text) {
  // The explicit length keeps embedded zero bytes; empty text has length 0 and gives an empty
  // buffer.
  return CmdBuf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

CmdBuf CmdBuf::fromString(const std::wstring& text, Encodings::Encoding encoding) {
  return fromString(Encodings::to_char(text, encoding));
}

CmdBuf CmdBuf::fromNumberString(uint64_t value) { return fromString(std::to_string(value)); }

}  // namespace Plix10::Utils
