/*
 * Turns a stored document into a journal image, deals it out in pieces, and collects documents
 * sent back for reprinting. "R1" fixes the pending pieces, so documents stored later do not alter
 * a reading in progress; "R2" hands them out until an empty reply marks the end, and "R3" closes
 * the reading. On the reprint side, "RB" pieces are appended to the document that the latest "RA"
 * opened.
 */
#include "tools/p5sim/journal_image.h"

#include <algorithm>
#include <string>

#include "tools/p5sim/journal_builder.h"

namespace P5Sim {

namespace {

// The journal's document type of a stored document: receipts and
// correction receipts by their operation, the reports by their kind.
uint16_t journalTypeOf(const FnDocument& document) {
  switch (document.type) {
    case 1:
      return 7;
    case 2:
      return 5;
    case 3:
      return document.operation;
    case 5:
      return 6;
    case 21:
      return 11;
    case 31:
      // Operation 2 gives 13 here, but 2 for a receipt of type 3.
      return static_cast<uint16_t>(11 + document.operation);
    default:
      return 0;
  }
}

}  // namespace

Bytes defaultJournalImage(const FnDocument& document) {
  const FnDateTime& at = document.dateTime;
  JournalBuilder image(journalTypeOf(document));
  switch (document.type) {
    case 3:
    case 31: {
      // The journal counts money in ten-thousandths of a kopeck.
      auto cash = document.payments.find(0);
      // Without a payment under key 0 the document's whole sum goes into the cash field. A sum of
      // 12345 is written as 123450000.
      JournalRecordBytes closing = journalReceiptClosing(
          1, document.number, (cash != document.payments.end() ? cash->second : document.sum) * 10000,
          document.fiscalSign);
      closing.dateTime(13, at.hour, at.minute, 0, at.year, at.month, at.day);
      JournalRecordBytes total(15, 19);
      total.u64(11, document.sum * 10000);
      // With the header this makes 21 + 19 + 143 = 183 bytes, which fits one piece of the default
      // 200.
      image.add(total).add(closing);
      break;
    }
    default: {
      JournalRecordBytes closing = journalDocumentClosing(document.number, document.fiscalSign);
      closing.dateTime(11, at.hour, at.minute, 0, at.year, at.month, at.day);
      image.add(closing);
      break;
    }
  }
  return image.image();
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
      // pieceSize must be above 0, or the loop would not advance. The last piece is the remainder:
      // 183 bytes at 100 make pieces of 100 and 83.
      for (size_t at = 0; at < image.size(); at += source.pieceSize) {
        const size_t end = std::min(image.size(), at + source.pieceSize);
        source.pending.emplace_back(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(end));
      }
    }
    return Reply::ok();
  }
  if (command.code == "R2") {
    ++source.reads;
    // Reading needs an "R1" first, and a new one after "R3".
    if (!source.reading) return Reply::refused(ResultCode::kInvalidFormat);
    // next does not move here, so the first piece repeats; with no pieces, even an endless source
    // gives the empty reply.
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
  // Logged before the checks, so a refused "RB" still appears in commands.
  sink.commands.push_back(command);
  if (command.code == "RA") sink.documents.emplace_back();
  if (command.code == "RB") {
    if (sink.documents.empty() || command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
    sink.documents.back().insert(sink.documents.back().end(), command.fields[0].begin(), command.fields[0].end());
  }
  return Reply::ok();
}

}  // namespace P5Sim
