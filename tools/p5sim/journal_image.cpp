#include "tools/p5sim/journal_image.h"

#include <string>

namespace P5Sim {

namespace {
constexpr size_t kDefaultImageSize = 300;
}

Bytes defaultJournalImage(const FnDocument& document) {
  Bytes image = bytesOf("document " + std::to_string(document.number) + " type " +
                        std::to_string(document.type) + " shift " + std::to_string(document.shiftNumber) + ";");
  for (size_t i = image.size(); i < kDefaultImageSize; ++i) {
    image.push_back(static_cast<uint8_t>((i * 7 + document.number) % 251));
  }
  return image;
}

std::optional<Reply> answerJournalImage(JournalImageSource& source, const FiscalStorage& storage,
                                        const Command& command) {
  if (command.code == "R1") {
    ++source.starts;
    source.pending.clear();
    source.next = 0;
    source.reading = true;
    if (source.pieces) {
      source.pending = *source.pieces;
    } else if (!storage.documents.empty()) {
      const Bytes image = defaultJournalImage(storage.documents.back());
      for (size_t at = 0; at < image.size(); at += source.pieceSize) {
        const size_t end = std::min(image.size(), at + source.pieceSize);
        source.pending.emplace_back(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(end));
      }
    }
    return Reply::ok();
  }
  if (command.code == "R2") {
    ++source.reads;
    if (!source.reading) return Reply::refused(ResultCode::kInvalidFormat);
    if (source.endless && !source.pending.empty()) return Reply::ok({source.pending.front()});
    if (source.next < source.pending.size()) return Reply::ok({source.pending[source.next++]});
    return Reply::ok({Bytes{}});
  }
  if (command.code == "R3") {
    ++source.ends;
    source.reading = false;
    return Reply::ok();
  }
  return std::nullopt;
}

std::optional<Reply> answerReprint(ReprintSink& sink, const Command& command) {
  if (command.code != "RA" && command.code != "RB" && command.code != "RC") return std::nullopt;
  sink.commands.push_back(command);
  if (command.code == "RA") sink.documents.emplace_back();
  if (command.code == "RB") {
    if (sink.documents.empty() || command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
    sink.documents.back().insert(sink.documents.back().end(), command.fields[0].begin(), command.fields[0].end());
  }
  return Reply::ok();
}

}  // namespace P5Sim
