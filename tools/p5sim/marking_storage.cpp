#include "tools/p5sim/marking_storage.h"

namespace P5Sim {

Reply runFnMarking(FnMarking& marking, uint8_t command, const Bytes& data) {
  switch (command) {
    case 0xB1:
      // Type, length, the code, the positions of 91 and 92.
      if (data.size() < 4 || data[1] + 4u != data.size()) return Reply::refused(ResultCode::kFnInvalidFormat);
      return Reply::ok({marking.checkAnswer});
    case 0xB5:
      // The date-time of five bytes, then the check's tags.
      if (data.size() < 5) return Reply::refused(ResultCode::kFnInvalidFormat);
      return Reply::ok({marking.request});
    case 0xB6:
      marking.serverAnswers.push_back(data);
      return Reply::ok({marking.serverAnswerResult});
    case 0xB2:
      if (data.size() != 1) return Reply::refused(ResultCode::kFnInvalidFormat);
      return Reply::ok({data[0] == 1 ? marking.acceptAnswer : Bytes{}});
    case 0xB3:
      ++marking.clears;
      return Reply::ok();
    default:
      return Reply::refused(ResultCode::kFnInvalidCommand);
  }
}

}  // namespace P5Sim
