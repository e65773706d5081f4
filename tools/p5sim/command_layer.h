// The register's command layer over the framed link: it decodes every
// application command on the fiscal, system and mini-POS channels, keeps
// them in order per channel, and answers each from a per-command table
// (answer fields, a refusal, or a callback; once, N times or always), then
// from the register model, and refuses what neither knows with the
// register's not-supported code.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/p5sim/command_codec.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/result_codes.h"

namespace P5Sim {

constexpr int kFiscalChannel = 0xC3;
constexpr int kSystemChannel = 0xC5;
constexpr int kMiniPosChannel = 0xC9;

struct Reply {
  uint16_t code = ResultCode::kSuccess;
  std::vector<Bytes> fields;
  bool silent = false;      // see Answer::silent
  int restartAfterMs = -1;  // see Answer::restartAfterMs

  static Reply ok(std::vector<Bytes> fields = {}) { return {ResultCode::kSuccess, std::move(fields)}; }
  static Reply refused(uint16_t code) { return {code, {}}; }
};

// How often a table row answers before it is used up.
struct Times {
  int count = -1;  // -1: always
  static Times once() { return {1}; }
  static Times n(int count) { return {count}; }
  static Times always() { return {-1}; }
};

class CommandLayer {
 public:
  // Runs on the register's thread with the register locked: it must not
  // call back into the register (the command layer itself is fine).
  using Callback = std::function<Reply(const Command&)>;
  using Model = std::function<std::optional<Reply>(int channel, const Command&)>;

  // Takes over the handlers of the three application channels; the
  // register must outlive the layer.
  explicit CommandLayer(Register& reg);
  // Leaves the channels refusing every command, so that a register still
  // served after the layer is gone never calls into it.
  ~CommandLayer();
  CommandLayer(const CommandLayer&) = delete;
  CommandLayer& operator=(const CommandLayer&) = delete;

  // Table rows. Counted rows answer first, in the order they were added;
  // an "always" row replaces the previous one of its command.
  void answer(int channel, const std::string& code, std::vector<Bytes> fields, Times times = Times::always());
  void refuse(int channel, const std::string& code, WireCode result, Times times = Times::always());
  void onCommand(int channel, const std::string& code, Callback callback, Times times = Times::always());
  // Drops every row of the command (the model answers it again).
  void clear(int channel, const std::string& code);

  // What answers the commands the table does not name.
  void setModel(Model model);
  // What the register does when a new connection comes (the host that
  // held the last one is gone). Runs with the register locked.
  void setConnectionModel(std::function<void()> model);

  // Every command received on the channel, in order, refused ones
  // included; a long-running register keeps the latest kKeptCommands.
  static constexpr size_t kKeptCommands = 65536;
  std::vector<Command> commands(int channel) const;
  // Their codes only, for checks of a command sequence.
  std::vector<std::string> codes(int channel) const;
  void clearCommands();

  // The answer of the register to one decoded command (exposed for the
  // in-process tests of the table without a link).
  Reply handle(int channel, const Command& command);

 private:
  struct Row {
    int remaining = -1;
    Callback answer;
  };
  using Key = std::pair<int, std::string>;

  void record(int channel, const Command& command);
  void addRow(int channel, const std::string& code, Callback callback, Times times);
  std::optional<Callback> takeRow(const Key& key);

  Register& register_;
  mutable std::mutex mutex_;
  std::map<Key, std::deque<Row>> counted_;
  std::map<Key, Callback> always_;
  Model model_;
  std::function<void()> connectionModel_;
  std::map<int, std::deque<Command>> received_;
};

}  // namespace P5Sim
