// The register's journal image of its last document as "R1", "R2"... "R3"
// read it, and the reprint of documents the driver sends back ("RA", "RB"
// pieces, "RC"). By default the image is the journal's record image of the
// last stored document; a test may choose the pieces instead, or a register
// that never ends the image.
#pragma once

#include <optional>
#include <vector>

#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/fiscal_storage.h"

namespace P5Sim {

struct JournalImageSource {
  // The pieces "R2" answers, in order, before the empty one; unset: the
  // default image of the last stored document in pieces of `pieceSize`.
  std::optional<std::vector<Bytes>> pieces;
  size_t pieceSize = 200;
  // Answers the first piece again and again and never an empty one.
  bool endless = false;
  int starts = 0;  // "R1"
  int reads = 0;   // "R2"
  int ends = 0;    // "R3"

  // Set by "R1": what the following "R2" hand out.
  std::vector<Bytes> pending;
  size_t next = 0;
  bool reading = false;
};

struct ReprintSink {
  std::vector<Command> commands;  // "RA", "RB" and "RC" in order
  std::vector<Bytes> documents;   // the "RB" pieces of each "RA"..."RC", joined
};

// The journal image of a stored document: its closing records.
Bytes defaultJournalImage(const FnDocument& document);

std::optional<Reply> answerJournalImage(JournalImageSource& source, const FiscalStorage& storage,
                                        const Command& command);
std::optional<Reply> answerReprint(ReprintSink& sink, const Command& command);

}  // namespace P5Sim
