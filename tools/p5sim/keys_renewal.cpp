/*
 * Plays two independent parties to a key renewal, each scripted by its own state struct and each
 * keeping a record of what it was sent. The storage side matches on command bytes and the register
 * side on two-letter codes; both return no value for commands they do not handle. Scripted results
 * are used up as commands arrive, so the order of calls decides which answer comes back.
 */
#include "tools/p5sim/keys_renewal.h"

#include "tools/p5sim/register_model.h"
#include "tools/p5sim/result_codes.h"

namespace P5Sim {
namespace {

constexpr uint8_t kKeysState = 0xD7;
constexpr uint8_t kRequest = 0xD0;
constexpr uint8_t kAnswer = 0xD1;

}  // namespace

std::optional<Reply> runFnKeys(FnKeys& keys, uint8_t command, const Bytes& data) {
  // The state question matches only with a single zero byte as data; D7 with other data falls
  // through to no value.
  if (command == kKeysState && data == Bytes{0x00}) {
    if (!keys.renewalState) return Reply::ok();
    return Reply::ok({Bytes{*keys.renewalState}});
  }
  if (command == kRequest) {
    keys.requestTimes.push_back(data);
    return Reply::ok({keys.request});
  }
  if (command == kAnswer) {
    keys.answers.push_back(data);
    if (keys.answerResults.empty()) return Reply::ok();
    const uint16_t code = keys.answerResults.front();
    // The last code is never popped, so it repeats: a queue of {A, B} answers A, B, B and so on.
    if (keys.answerResults.size() > 1) keys.answerResults.pop_front();
    return code == ResultCode::kSuccess ? Reply::ok() : Reply::refused(code);
  }
  return std::nullopt;
}

std::vector<Command> KeysRenewal::of(const std::string& code) const {
  std::vector<Command> found;
  for (const Command& command : received)
    if (command.code == code) found.push_back(command);
  return found;
}

std::optional<Reply> answerKeysRenewal(RegisterState& state, const Command& command) {
  KeysRenewal& renewal = state.keysRenewal;
  const std::string& code = command.code;
  // "UD", which abandons a renewal, is the marking commands' too: they
  // answer and record it.
  if (code != "UR" && code != "US") return std::nullopt;
  // Recorded before the support check, so a refused command still shows up in the record.
  renewal.received.push_back(command);
  if (!renewal.supported) return Reply::refused(ResultCode::kNotSupported);
  if (code == "UR") return Reply::ok();
  // With unfinishedPolls at 2, "US" answers "0" twice and then "1" with the result; "UR" does not
  // reset the count.
  if (renewal.unfinishedPolls > 0) {
    --renewal.unfinishedPolls;
    return Reply::ok({bytesOf("0")});
  }
  return Reply::ok({bytesOf("1"), bytesOf(renewal.result)});
}

}  // namespace P5Sim
