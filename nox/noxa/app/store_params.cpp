#include "nox/noxa/app/store_params.h"

#include "nox/noxa/bus/topics.h"

namespace Nox::App {

Plix10::Services::Result<Json::Value> readStoreParam(Bus::EventBus& eb, const std::string& key) {
  Bus::CallOptions<Bus::Param> options;
  // Answers to other readers of the store pass the same topic.
  options.accept = [key](const Bus::Param& answer) { return answer.Key == key; };
  auto answer = eb.CallWithResponse(Bus::Topics::kParamRequest, Bus::Topics::kParamResponse,
                                    std::function<Bus::Param(const std::string&)>([&](const std::string&) {
                                      return Bus::Param{key, {}};
                                    }),
                                    kStoreAnswerWait, options);
  if (!answer) return answer.error();
  return answer->Value;
}

std::chrono::nanoseconds secondsFromStore(const Json::Value& value) {
  if (value.isBool() || !value.isNumeric()) return std::chrono::nanoseconds::zero();
  const double seconds = value.asDouble();
  // Values no window could have (negative, or beyond a century) count as none.
  if (!(seconds > 0) || seconds > 3.2e9) return std::chrono::nanoseconds::zero();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace Nox::App
