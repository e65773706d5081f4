/*
 * Connects a register's three application channels to a scripted answer table. Raw bytes are
 * decoded, recorded and given to handle(), which picks a counted row, a standing row or the model,
 * and the reply is encoded into an Answer. One mutex guards the table, the models and the record;
 * callbacks and models are copied under it and run after it is released.
 */
#include "tools/p5sim/command_layer.h"

namespace P5Sim {

CommandLayer::CommandLayer(Register& reg) : register_(reg) {
  for (int channel : {kFiscalChannel, kSystemChannel, kMiniPosChannel}) {
    reg.setHandler(channel, [this, channel](const Bytes& raw) {
      Command command;
      Reply reply;
      if (!decodeCommand(raw, command)) {
        // Too short to name a command: recorded as it came, refused as the
        // register refuses a command of the wrong length.
        command.code.assign(raw.begin(), raw.end());
        {
          // This path bypasses handle(), so it takes the lock itself; record() relies on its
          // caller to hold it.
          std::lock_guard<std::mutex> lock(mutex_);
          record(channel, command);
        }
        reply = Reply::refused(ResultCode::kInvalidLength);
      } else {
        reply = handle(channel, command);
      }
      return Answer{reply.code, encodeFields(reply.fields), reply.silent, reply.restartAfterMs};
    });
  }
  // The model is copied under the lock and run outside it, so it may call the layer's own methods
  // without a deadlock.
  reg.setConnectionHandler([this] {
    std::function<void()> model;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      model = connectionModel_;
    }
    if (model) model();
  });
}

CommandLayer::~CommandLayer() {
  // The handlers set by the constructor capture this, so they are replaced before the members go
  // away.
  register_.setConnectionHandler(nullptr);
  for (int channel : {kFiscalChannel, kSystemChannel, kMiniPosChannel}) {
    register_.setHandler(channel, [](const Bytes&) { return Answer{ResultCode::kNotSupported, {}}; });
  }
}

void CommandLayer::record(int channel, const Command& command) {
  std::deque<Command>& kept = received_[channel];
  kept.push_back(command);
  // One entry was added, so dropping one from the front restores the limit.
  if (kept.size() > kKeptCommands) kept.pop_front();
}

void CommandLayer::addRow(int channel, const std::string& code, Callback callback, Times times) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key key{channel, code};
  // A negative count makes a standing row, a positive one is queued and zero adds nothing, so
  // takeRow() never meets a row with no uses left.
  if (times.count < 0) {
    always_[key] = std::move(callback);
    return;
  }
  if (times.count > 0) counted_[key].push_back({times.count, std::move(callback)});
}

void CommandLayer::answer(int channel, const std::string& code, std::vector<Bytes> fields, Times times) {
  addRow(
      channel, code, [reply = Reply::ok(std::move(fields))](const Command&) { return reply; }, times);
}

void CommandLayer::refuse(int channel, const std::string& code, WireCode result, Times times) {
  addRow(
      channel, code, [reply = Reply::refused(result.value())](const Command&) { return reply; }, times);
}

void CommandLayer::onCommand(int channel, const std::string& code, Callback callback, Times times) {
  addRow(channel, code, std::move(callback), times);
}

void CommandLayer::clear(int channel, const std::string& code) {
  std::lock_guard<std::mutex> lock(mutex_);
  counted_.erase({channel, code});
  always_.erase({channel, code});
}

void CommandLayer::setModel(Model model) {
  std::lock_guard<std::mutex> lock(mutex_);
  model_ = std::move(model);
}

void CommandLayer::setConnectionModel(std::function<void()> model) {
  std::lock_guard<std::mutex> lock(mutex_);
  connectionModel_ = std::move(model);
}

std::optional<CommandLayer::Callback> CommandLayer::takeRow(const Key& key) {
  const auto counted = counted_.find(key);
  if (counted != counted_.end() && !counted->second.empty()) {
    Row& row = counted->second.front();
    // Copied before the row may be popped, since popping destroys it. With Times::n(2) the first
    // call leaves 1 and the second removes the row.
    Callback callback = row.answer;
    if (--row.remaining == 0) counted->second.pop_front();
    return callback;
  }
  const auto always = always_.find(key);
  if (always != always_.end()) return always->second;
  return std::nullopt;
}

Reply CommandLayer::handle(int channel, const Command& command) {
  std::optional<Callback> row;
  Model model;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    record(channel, command);
    row = takeRow({channel, command.code});
    if (!row) model = model_;
  }
  // Answered outside the lock, so that a callback may change the table.
  if (row) return (*row)(command);
  if (model) {
    if (std::optional<Reply> reply = model(channel, command)) return *reply;
  }
  return Reply::refused(ResultCode::kNotSupported);
}

std::vector<Command> CommandLayer::commands(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = received_.find(channel);
  if (found == received_.end()) return {};
  return std::vector<Command>(found->second.begin(), found->second.end());
}

std::vector<std::string> CommandLayer::codes(int channel) const {
  std::vector<std::string> out;
  // commands() returns a copy and has released the mutex by then. Taking the lock here as well
  // would deadlock, because std::mutex is not recursive.
  for (const Command& command : commands(channel)) out.push_back(command.code);
  return out;
}

void CommandLayer::clearCommands() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

}  // namespace P5Sim
