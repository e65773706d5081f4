// The marking codes of one driver handle between their check and the
// receipt: the code whose check was requested last, and the codes accepted
// since the device was opened, with their check results.
#pragma once

#include <string>
#include <vector>

namespace Quen::Component1C::Marking {

class MarkingCodes {
 public:
  struct MarkingItem {
    std::string guid;
    std::string imcType;
    std::string markingCode;
    int plannedStatus = 0;
    int checkResult = 0;
    int processingMode = 0;
    std::string fractionalQuantity;
    bool waitResult = false;
    bool notSendToServer = false;
  };

  // Records the latest request; the accepted codes stay as they are.
  void addCode(const std::string& guid, const std::string& imcType, const std::string& markingCode, int plannedStatus,
               int processingMode, const std::string& fractionalQuantity, bool waitResult, bool notSendToServer);
  // The accepted record of that exact code; 420 when there is none.
  MarkingItem get(const std::string& markingCode) const;
  // 420 while no request is recorded.
  std::string getLastGuid() const;
  bool getLastWaitResult() const;
  // Stores the result of the latest request; 410 for another request's id.
  void addResult(const std::string& guid, int checkResult);

  const std::vector<MarkingItem>& items() const { return m_items; }
  const MarkingItem& last() const { return m_last; }

 private:
  void requireRequest() const;

  std::vector<MarkingItem> m_items;
  MarkingItem m_last;
};

}  // namespace Quen::Component1C::Marking
