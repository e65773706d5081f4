/*
 * Takes firmware in over two routes and keeps what arrived for comparison. Boot channel bytes
 * reach answerBootLoader through the handler set by attachBootLoader, which logs block writes that
 * bootImage later joins. System channel commands reach answerFirmwareSystem, which places image
 * parts as they come and also serves reads of the stored firmware. Both routes end in restart,
 * which changes the register's identity and gives the silence to report in the answer.
 */
#include "tools/p5sim/firmware_loading.h"

#include <algorithm>
#include <cstdio>

#include "tools/p5sim/register_model.h"

namespace P5Sim {

namespace {

// Least significant byte first: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The caller makes sure four bytes are there from the position on. Widening each byte before the
// shift keeps the top one out of the sign bit of an int.
uint32_t le32(const Bytes& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

std::string hexCode(const Bytes& command) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", command[0], command[1]);
  return text;
}

// Grows the image as needed and fills gaps with zeros, so blocks may come in any order and a later
// one overwrites an earlier one. A 4-byte block at offset 8 of an empty image gives 12 bytes, the
// first 8 zero.
void place(Bytes& image, size_t offset, const Bytes& block) {
  if (image.size() < offset + block.size()) image.resize(offset + block.size());
  std::copy(block.begin(), block.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The register goes away and comes back as the test wants it.
int restart(RegisterState& state) {
  FirmwareLoading& loading = state.firmwareLoading;
  // Without a delay nothing changes: the restart is not counted, the model and version stay, and
  // -1 is returned as the delay.
  if (!loading.restartDelayMs) return -1;
  ++state.startup.restarts;
  if (state.startup.codeAfterRestart) state.startup.deviceCode = *state.startup.codeAfterRestart;
  if (loading.versionAfterRestart && state.info.versions.size() > 4) {
    state.info.versions[4] = *loading.versionAfterRestart;
  }
  return *loading.restartDelayMs;
}

// Built with at least 112 bytes, so that the last field at 108 to 111 fits, and cut to the block
// size at the end. A block size of 64 therefore keeps the signature and the fields at 12 and 20.
Bytes informationBlock(const BootLoader& boot) {
  Bytes block(std::max<size_t>(boot.blockSize, 112), 0);
  Bytes head;
  put32(head, boot.signature);
  std::copy(head.begin(), head.end(), block.begin());
  const auto at = [&](size_t offset, uint32_t value) {
    Bytes bytes;
    put32(bytes, value);
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  at(12, boot.projectId);
  at(20, boot.deviceNumber);
  at(100, boot.protocolVersion);
  at(104, boot.start);
  at(108, boot.length);
  block.resize(boot.blockSize);
  return block;
}

constexpr size_t kDefaultImageSize = 1000;

// A block of the store; past its end the block is empty.
Reply readStore(FirmwareStore& store, const Command& command) {
  const auto offset = command.number(0);
  const auto length = command.number(1);
  if (!offset || !length || *offset < 0 || *length < 0) return Reply::refused(ResultCode::kInvalidFormat);
  const auto from = static_cast<size_t>(*offset);
  // Reads past the end are recorded too; refused ones are not.
  store.reads.emplace_back(from, static_cast<size_t>(*length));
  if (from >= store.bytes.size()) return Reply::ok({Bytes{}});
  // The check above keeps this subtraction from wrapping. In the default image of 1008 bytes, a
  // read of 100 from offset 1000 gives 8.
  const size_t count = std::min(static_cast<size_t>(*length), store.bytes.size() - from);
  const auto start = store.bytes.begin() + static_cast<std::ptrdiff_t>(from);
  return Reply::ok({Bytes(start, start + static_cast<std::ptrdiff_t>(count))});
}

}  // namespace

// An 8-byte header and 1000 bytes of body. The body runs 7, 38, 69 and so on modulo 256 and
// repeats after 256 bytes, so a block read from a wrong place nearby shows up.
Bytes FirmwareStore::defaultImage() {
  Bytes image;
  put32(image, 0xF82C91F2);
  put32(image, static_cast<uint32_t>(kDefaultImageSize));
  for (size_t i = 0; i < kDefaultImageSize; ++i) image.push_back(static_cast<uint8_t>(i * 31 + 7));
  return image;
}

// Replays the writes in their order, turning addresses into offsets: 0x08010100 with the default
// start lands at 256.
Bytes FirmwareLoading::bootImage() const {
  Bytes image;
  for (const auto& [address, data] : boot.writes) place(image, address - boot.start, data);
  return image;
}

std::optional<Answer> answerBootLoader(RegisterState& state, const Bytes& command) {
  BootLoader& boot = state.firmwareLoading.boot;
  if (!boot.present || command.size() < 2) return std::nullopt;
  // Logged before the code is recognised, so an unknown command is listed as well and gets the
  // default answer.
  boot.commands.push_back(hexCode(command));
  const Bytes data(command.begin() + 2, command.end());
  Answer answer;
  // The second byte is compared with a digit character: '3' is 0x33, and the command is listed as
  // "E4 33".
  if (command[0] == 0xE4 && command[1] == '3') {
    answer.data = informationBlock(boot);
  } else if (command[0] == 0xEE && command[1] == '2') {
    ++boot.speedSwitches;
    boot.speedSwitchData = data;
  } else if (command[0] == 0xE7 && command[1] == '3' && data.size() >= 4) {
    // The first four bytes are the address, the rest is the block.
    boot.writes.emplace_back(le32(data, 0), Bytes(data.begin() + 4, data.end()));
  } else if (command[0] == 0xEE && command[1] == '1') {
    ++boot.starts;
    answer.restartAfterMs = restart(state);
  }
  return answer;
}

std::optional<Reply> answerFirmwareSystem(RegisterState& state, const Command& command) {
  FirmwareLoading& loading = state.firmwareLoading;
  const std::string& code = command.code;
  // Store reads are served ahead of the load commands and do not enter the list of codes.
  if (code == "\x22\x34") return readStore(loading.store, command);
  if (code.size() != 2 || code[0] != '+' || std::string("@AEIH!").find(code[1]) == std::string::npos) {
    return std::nullopt;
  }
  loading.codes.push_back(code);
  // Only the image parts carry an offset.
  const auto offsetField = command.number(0);
  const bool placesPart = code[1] == 'A' || code[1] == 'I' || code[1] == 'H';
  if (placesPart && !offsetField) return Reply::refused(ResultCode::kInvalidFormat);
  const size_t offset = static_cast<size_t>(offsetField.value_or(0));
  switch (code[1]) {
    case '@':
      // Just the main image starts afresh; the other two keep what earlier parts placed.
      loading.mainImage.clear();
      break;
    case 'A':
      place(loading.mainImage, offset, command.field(1));
      break;
    case 'E':
      if (!loading.endSupported) return Reply::refused(ResultCode::kNotSupported);
      break;
    case 'I':
      place(loading.type1Image, offset, command.field(1));
      break;
    case 'H':
      place(loading.scriptsImage, offset, command.field(1));
      loading.scriptsTotals.push_back(command.text(2));
      break;
    case '!': {
      loading.restarts.push_back(command.fields);
      Reply reply = Reply::ok();
      reply.restartAfterMs = restart(state);
      return reply;
    }
  }
  return Reply::ok();
}

void attachBootLoader(Register& reg, RegisterModel& model) {
  // The handler holds a reference, so the model has to outlive its use by the register.
  reg.setBootHandler([&model](const Bytes& command) {
    return model.with([&](RegisterState& state) { return answerBootLoader(state, command); });
  });
}

}  // namespace P5Sim
