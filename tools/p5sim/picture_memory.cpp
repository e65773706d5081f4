/*
 * Keeps pictures in numbered slots and records what is drawn on paper, all in the picture state
 * shared by the handlers. Loading and reading are conversations over several commands: the first
 * one selects a slot, and later ones must name the same slot because the progress is held once for
 * the whole memory. Printed dot lines and barcodes also leave a short text note in the common
 * printout, which keeps their place among the text lines.
 */
#include "tools/p5sim/picture_memory.h"

#include "tools/p5sim/register_model.h"

namespace P5Sim {
namespace {

constexpr int kEmptyMargin = 65535;

Bytes pictureDecimal(int value) { return bytesOf(std::to_string(value)); }

Reply badFormat() { return Reply::refused(ResultCode::kInvalidFormat); }

Reply load(PictureMemory& memory, const Command& command) {
  // Counted before validation, so refused loads are included.
  ++memory.loadCommands;
  const auto begin = command.number(0);
  const auto margin = command.number(1);
  const auto width = command.number(2);
  const auto height = command.number(3);
  // A load with five fields or fewer goes to slot 0; a slot field that is not a number becomes -1
  // and is refused below.
  const int slot = command.fields.size() > 5 ? command.number(5).value_or(-1) : 0;
  if (!begin || !margin || !width || !height || command.field(4).empty()) return badFormat();
  // A slot past the array, or a picture the memory has no room for.
  if (slot < 0 || slot > memory.slots || memory.refuseLoads) return badFormat();
  // A begin flag of 1 replaces whatever the slot held, including its data. Other values append to
  // the slot being written, and their margin, width and height are required but not used.
  if (*begin == 1) {
    memory.pictures[slot] = {*margin, *width, *height, {}};
    memory.writing = slot;
  } else if (memory.writing != slot) {
    return badFormat();
  }
  StoredPicture& picture = memory.pictures[slot];
  const Bytes& data = command.fields[4];
  picture.data.insert(picture.data.end(), data.begin(), data.end());
  return Reply::ok();
}

Reply read(PictureMemory& memory, const Command& command) {
  const auto header = command.number(0);
  const auto slot = command.number(1);
  if (!header || !slot || *slot >= memory.slots) return badFormat();
  if (*header == 1) {
    memory.reading = *slot;
    memory.readPosition = 0;
    // The forged header is answered before the lookup, so even an empty slot appears to hold a
    // picture.
    if (memory.forgedHeader) {
      std::vector<Bytes> fields;
      for (const std::string& text : *memory.forgedHeader) fields.push_back(bytesOf(text));
      return Reply::ok(fields);
    }
    const auto found = memory.pictures.find(*slot);
    // An empty slot is a successful answer with zero width and height, not a refusal.
    if (found == memory.pictures.end())
      return Reply::ok({pictureDecimal(kEmptyMargin), pictureDecimal(0), pictureDecimal(0)});
    const StoredPicture& picture = found->second;
    return Reply::ok({pictureDecimal(picture.margin), pictureDecimal(picture.width), pictureDecimal(picture.height)});
  }
  // A continuation needs an earlier header request for the same slot, which also set the read
  // position to zero.
  if (memory.reading != *slot) return badFormat();
  if (memory.endlessChunks) return Reply::ok({Bytes(memory.readChunk, 0xAA)});
  const auto found = memory.pictures.find(*slot);
  const Bytes empty;
  const Bytes& data = found == memory.pictures.end() ? empty : found->second.data;
  // Clamping to the data size ends the read with an empty block: 250 bytes in chunks of 100 come
  // back as 100, 100, 50 and 0. It also covers a picture replaced by a shorter one during a read.
  const size_t from = std::min(memory.readPosition, data.size());
  const size_t to = std::min(from + memory.readChunk, data.size());
  memory.readPosition = to;
  return Reply::ok({Bytes(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(to))});
}

}  // namespace

std::optional<Reply> answerPictures(RegisterState& state, const Command& command) {
  PictureMemory& memory = state.pictures;
  const std::string& code = command.code;
  if (code == "PB") {
    const auto offset = command.number(0);
    const auto repeat = command.number(1);
    const auto width = command.number(3);
    if (!offset || !repeat || !width || command.field(2).empty()) return badFormat();
    memory.printed.push_back({*offset, *repeat, *width, command.fields[2]});
    // Rows are padded to whole bytes: width 9 takes (9 + 7) / 8 = 2 bytes, so 10 bytes of data
    // make 5 rows. Width 0 gives 0 bytes, which the next line guards against dividing by.
    const size_t rowBytes = (static_cast<size_t>(*width) + 7) / 8;
    const size_t rows = rowBytes ? command.fields[2].size() / rowBytes : 0;
    state.print.printout.push_back(bytesOf("[PB " + std::to_string(*width) + "x" + std::to_string(rows) + "]"));
    return Reply::ok();
  }
  if (code == "PD") {
    if (command.fields.size() < 7) return badFormat();
    memory.drawnBarcodes.push_back(command.fields);
    Bytes note = bytesOf("[PD ");
    note.insert(note.end(), command.fields[5].begin(), command.fields[5].end());
    note.push_back(']');
    state.print.printout.push_back(note);
    return Reply::ok();
  }
  if (code == "Q2" && command.text(0) == "1006") {
    memory.overlayBlocks.push_back(command.field(1));
    return Reply::ok();
  }
  if (code == "C1") return load(memory, command);
  // "C3" without a slot is the information commands' question.
  if (code == "C3" && command.fields.size() >= 2) return read(memory, command);
  if (code == "C2") {
    const auto slot = command.number(0);
    if (!slot) return badFormat();
    // Deleting an empty slot succeeds too and is still recorded.
    memory.pictures.erase(*slot);
    memory.deleted.push_back(*slot);
    return Reply::ok();
  }
  return std::nullopt;
}

}  // namespace P5Sim
