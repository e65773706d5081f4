/*
 * Reports the versions of the parts in a firmware container by walking its blocks from the first
 * byte to the last. utilContainerVersions reads the named file into memory, readContainerVersions
 * checks the blocks and collects what they say, and the results go out as text parameters. Version
 * numbers and description texts are gathered separately during the walk and joined only after it,
 * so a description may stand before or after the block it names. Errors travel as exceptions, and
 * the output is touched only after the whole container has passed.
 */
#include "driver/frame/container_versions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include <json/value.h>

#include "driver/frame/operation_inputs.h"
#include "driver/params/json_reader.h"
#include "driver/params/param_ids.h"
#include "driver/utils/crc.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter {

using namespace Plix10::Params;

namespace {

constexpr int kFileNotFound = 155;
constexpr int kInvalidContainer = 223;
constexpr size_t kHeaderSize = 25;
// The header CRC covers bytes 0 to 21 and is stored in bytes 22 and 23; byte 24 is left
// uninterpreted and lies outside both checksums.
constexpr size_t kHeaderChecksummed = 22;
constexpr size_t kChecksumSize = 2;
// The highest number written as a plain decimal: 0x04FFFFFF gives 83886079, while 0x05000000 gives
// 5.0.0.
constexpr uint32_t kLastPlainVersion = 0x04FFFFFF;

// Unscoped, so that the plain byte block[0] can be switched on directly. Other values may occur in
// a file and land in the default branch.
enum BlockType : uint8_t {
  Description = 0,
  Bootloader = 1,
  Configuration = 2,
  Firmware = 5,
  Scripts = 6,
  DirectBoot = 7,
};

[[noreturn]] void invalidContainer(const wchar_t* reason) { throw Utils::Exception(kInvalidContainer, reason); }

// Assembles the value byte by byte, so neither the alignment of `at` nor the host's byte order
// matters. The caller must have checked that four bytes are there.
uint32_t readLE32(const Utils::CmdBuf& buffer, size_t at) {
  const uint8_t* p = buffer.constData() + at;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t readLE16(const Utils::CmdBuf& buffer, size_t at) {
  const uint8_t* p = buffer.constData() + at;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The description of a container is its maker's text; a shape the reader
// does not expect means a broken container, reported as such.
[[noreturn]] void badDescription() { invalidContainer(L"Некорректное описание контейнера"); }

// Null reads as an object without members.
bool isObjectLike(const Json::Value& value) { return value.isObject() || value.isNull(); }

// A non-object or an absent name gives a null pointer. A member that holds JSON null gives a
// pointer to that null, so {"suffix":null} still reaches textOf and sets an empty text.
const Json::Value* member(const Json::Value& object, const char* name) {
  if (!object.isObject()) return nullptr;
  return object.find(name, name + std::char_traits<char>::length(name));
}

// A text member: numbers and booleans count as their text form.
std::wstring textOf(const Json::Value& value) {
  if (value.isArray() || value.isObject()) badDescription();
  if (value.isNull()) return L"";
  return Utils::Encodings::utf8_to_wstr(value.asString());
}

struct DescriptionTexts {
  std::wstring configurationSuffix;
  std::wstring scriptsName;
  std::wstring bootloaderSuffix;
};

// Overwrites only the texts this description mentions, so with several header elements or
// description blocks the last mention wins. A Header that is not an array is ignored, while a
// wrong shape inside the array throws.
void readDescription(const uint8_t* data, size_t length, DescriptionTexts& texts) {
  Json::Value root;
  const std::string_view text(reinterpret_cast<const char*>(data), length);
  switch (Utils::JsonUtils::readJson(text, root)) {
    case Utils::JsonUtils::JsonReadStatus::Malformed:
      return;  // not JSON: no description
    case Utils::JsonUtils::JsonReadStatus::TooDeep:
      badDescription();  // JSON, but not of the shape a description has
    case Utils::JsonUtils::JsonReadStatus::Parsed:
      break;
  }
  if (!isObjectLike(root)) badDescription();
  const Json::Value* header = member(root, "Header");
  if (!header || !header->isArray()) return;

  for (const Json::Value& element : *header) {
    if (!isObjectLike(element)) badDescription();
    if (const Json::Value* application = member(element, "Application")) {
      if (!isObjectLike(*application)) badDescription();
      if (const Json::Value* suffix = member(*application, "suffix")) texts.configurationSuffix = textOf(*suffix);
    }
    if (const Json::Value* pawn = member(element, "Pawn_header")) {
      if (!isObjectLike(*pawn)) badDescription();
      if (const Json::Value* name = member(*pawn, "07_Name")) texts.scriptsName = textOf(*name);
    }
    if (const Json::Value* bootloader = member(element, "Bootloader")) {
      // Bootloader comes as one object or as an array, of which only the last element counts. An
      // object without a suffix keeps the earlier text, but a last array element without one
      // clears it; an empty array changes nothing.
      if (bootloader->isObject()) {
        if (const Json::Value* suffix = member(*bootloader, "suffix")) texts.bootloaderSuffix = textOf(*suffix);
      } else if (bootloader->isArray() && !bootloader->empty()) {
        const Json::Value& last = (*bootloader)[bootloader->size() - 1];
        if (!isObjectLike(last)) badDescription();
        const Json::Value* suffix = member(last, "suffix");
        texts.bootloaderSuffix = suffix ? textOf(*suffix) : L"";
      }
    }
  }
}

Utils::CmdBuf readWholeFile(const std::wstring& path) {
  const std::string name = Utils::Encodings::to_char(path, Utils::Encodings::Utf8);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Utils::Exception(kFileNotFound, L"");
  // Closes the descriptor on each way out, including the throws below and one from the growing
  // buffer.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }  // a failed close changes nothing here
  } closer{fd};
  struct stat status {};
  // A folder opens but is no container.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) throw Utils::Exception(kFileNotFound, L"");

  Utils::CmdBuf content;
  uint8_t chunk[1024];
  // A read may return less than was asked for, so only a zero count means the end of the file.
  for (;;) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    // A signal can interrupt the read before a byte arrives; that is no failure, so the read is
    // repeated.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw Utils::Exception(kFileNotFound, L"");
    if (count == 0) break;
    content.append(chunk, static_cast<size_t>(count));
  }
  return content;
}

}  // namespace

// No field exceeds 65535, so the casts to int never turn negative. 0x05010203 gives 5.258.3, as
// 0x0102 is 258.
std::wstring numberToVersionP5(uint32_t version) {
  return Utils::StringUtils::format(L"%d.%d.%d", static_cast<int>(version >> 24),
                                    static_cast<int>((version >> 8) & 0xFFFF), static_cast<int>(version & 0xFF));
}

// At the top of each round p stands at a header: type at offset 0, version at 4, data length at
// 14. A block takes at least 27 bytes, so the walk ends, either exactly at n or with an exception.
// An empty buffer gives a result with no part present.
ContainerVersions readContainerVersions(const Utils::CmdBuf& container) {
  // Optional, because version 0 is a value of its own and must differ from an absent block. A
  // repeated type overwrites, so its last block wins.
  std::optional<uint32_t> firmware, configuration, bootloader, scripts, directBoot;
  DescriptionTexts texts;

  const size_t n = container.size();
  size_t p = 0;
  while (p != n) {
    const size_t left = n - p;
    if (left < kHeaderSize) invalidContainer(L"При разборе контейнера достигнут конец файла");
    // The bounds test on this length comes before the header CRC, so a damaged length that reaches
    // too far is reported as an early end of the file and not as a bad checksum.
    const uint32_t length = readLE32(container, p + 14);
    // In 64 bits, so a length near 0xFFFFFFFF cannot wrap around.
    if (static_cast<uint64_t>(left - kHeaderSize) < static_cast<uint64_t>(length) + kChecksumSize) {
      invalidContainer(L"При разборе контейнера достигнут конец файла");
    }
    const uint8_t* block = container.constData() + p;
    if (Utils::crc16_ccitt(block, kHeaderChecksummed, 0) != readLE16(container, p + kHeaderChecksummed)) {
      invalidContainer(L"Некорректная контрольная сумма заголовка контейнера");
    }
    const uint32_t version = readLE32(container, p + 4);
    switch (block[0]) {
      case Bootloader:
        bootloader = version;
        break;
      case Configuration:
        configuration = version;
        break;
      case Firmware:
        firmware = version;
        break;
      case Scripts:
        scripts = version;
        break;
      case DirectBoot:
        directBoot = version;
        break;
      // Parsed before the data CRC below is compared, so a block that is both misshapen and
      // damaged is reported by its shape.
      case Description:
        readDescription(block + kHeaderSize, length, texts);
        break;
      default:
        break;
    }
    if (Utils::crc16_ccitt(block + kHeaderSize, length, 0) != readLE16(container, p + kHeaderSize + length)) {
      invalidContainer(L"Некорректная контрольная сумма блока контейнера");
    }
    // The bounds test keeps this step within n, so n - p cannot wrap in the next round. A block
    // with 4 data bytes advances p by 31.
    p += static_cast<size_t>(length) + kHeaderSize + kChecksumSize;
  }

  // A suffix forces the dotted form: 3 with "-ru" becomes 0.0.3-ru, while 3 alone stays 3.
  auto withSuffix = [](uint32_t v, const std::wstring& suffix) {
    if (v > kLastPlainVersion || !suffix.empty()) return numberToVersionP5(v) + suffix;
    return std::to_wstring(v);
  };
  ContainerVersions result;
  if (firmware) {
    result.firmware = {true, *firmware > kLastPlainVersion ? numberToVersionP5(*firmware) : std::to_wstring(*firmware)};
  }
  if (configuration) result.configuration = {true, withSuffix(*configuration, texts.configurationSuffix)};
  if (bootloader) result.bootloader = {true, withSuffix(*bootloader, texts.bootloaderSuffix)};
  // The name replaces the number entirely; without a name the number stays decimal, however large.
  if (scripts) result.scripts = {true, texts.scriptsName.empty() ? std::to_wstring(*scripts) : texts.scriptsName};
  if (directBoot) result.directBoot = {true, numberToVersionP5(*directBoot)};
  return result;
}

void utilContainerVersions(const Utils::Properties& input, Utils::Properties& output) {
  const Utils::Property& fileName = requiredParam(input, LIBPLIX_PARAM_FILENAME);
  const ContainerVersions versions = readContainerVersions(readWholeFile(fileName.asString()));

  // Fixes the output order, whatever order the blocks had in the file. The entries point into
  // `versions`, which has to outlive the loop.
  const std::pair<int32_t, const ContainerVersions::Part*> parts[] = {
      {LIBPLIX_PARAM_CONTAINER_FIRMWARE_VERSION, &versions.firmware},
      {LIBPLIX_PARAM_CONTAINER_CONFIGURATION_VERSION, &versions.configuration},
      {LIBPLIX_PARAM_CONTAINER_BOOTLOADER_VERSION, &versions.bootloader},
      {LIBPLIX_PARAM_CONTAINER_SCRIPTS_VERSION, &versions.scripts},
      {LIBPLIX_PARAM_CONTAINER_DIRECT_BOOT_VERSION, &versions.directBoot},
  };
  for (const auto& [id, part] : parts) {
    if (part->present) output.append(std::make_unique<Utils::StringProperty>(id, part->text));
  }
}

}  // namespace Plix10::FiscalPrinter
