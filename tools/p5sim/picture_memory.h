// The register's pictures: the dot lines it printed ("PB"), the QR codes it
// drew ("PD") or laid texts over (script "1006"), and its memory
// of numbered picture slots, written in chunks ("C1"), read back header
// first and then chunk by chunk ("C3") and deleted ("C2"). A slot past the
// array answers the format error, as a real register does. Tests can make
// the memory hostile: a forged header, or chunks that never end.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"

namespace P5Sim {

struct RegisterState;

struct PrintedPicture {
  int offset = 0;
  int repeat = 0;
  int width = 0;
  Bytes data;  // packed rows as sent
};

struct StoredPicture {
  int margin = 0;
  int width = 0;
  int height = 0;
  Bytes data;
};

struct PictureMemory {
  int slots = 8;
  size_t readChunk = 100;  // bytes per "C3" continuation
  std::map<int, StoredPicture> pictures;
  std::vector<PrintedPicture> printed;            // one per "PB"
  std::vector<int> deleted;                       // one per "C2"
  std::vector<std::vector<Bytes>> drawnBarcodes;  // the fields of every "PD"
  std::vector<Bytes> overlayBlocks;               // the parameter of every "Q2" "1006"
  int loadCommands = 0;                           // every "C1"
  // A forged header for every slot ("C3" "1"): margin, width, height.
  std::optional<std::vector<std::string>> forgedHeader;
  // Every "C1" is refused as a picture too large for the memory.
  bool refuseLoads = false;
  // Continuations never come back empty.
  bool endlessChunks = false;

  // The slot being written by "C1" and the read position of "C3".
  int writing = -1;
  int reading = -1;
  size_t readPosition = 0;
};

// "PB", "C1", "C2", "C3", the register's own QR code "PD" and its overlay
// script "1006".
std::optional<Reply> answerPictures(RegisterState& state, const Command& command);

}  // namespace P5Sim
