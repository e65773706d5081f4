/*
 * Keeps the latest check request apart from the accepted codes. addCode replaces the request, and
 * addResult completes it and copies it into the list that get searches. A code therefore cannot be
 * found by get before a result for it has been stored.
 */
#include "addin1c/marking_codes.h"

#include "addin1c/errors.h"

namespace Quen::Component1C::Marking {

namespace {

// Marked noreturn so that get may end in this call without returning a value.
[[noreturn]] void notChecked() { throw Errors::RegularErrorException(420, L"Контрольная марка не проверена"); }

}  // namespace

void MarkingCodes::addCode(const std::string& guid, const std::string& imcType, const std::string& markingCode,
                           int plannedStatus, int processingMode, const std::string& fractionalQuantity,
                           bool waitResult, bool notSendToServer) {
  // The check result stays -1 until addResult stores the reported one.
  m_last = MarkingItem{guid,       imcType,        markingCode, plannedStatus, -1, processingMode, fractionalQuantity,
                       waitResult, notSendToServer};
}

MarkingCodes::MarkingItem MarkingCodes::get(const std::string& markingCode) const {
  for (const MarkingItem& item : m_items)
    if (item.markingCode == markingCode) return item;
  notChecked();
}

void MarkingCodes::requireRequest() const {
  if (m_last.guid.empty()) notChecked();
}

std::string MarkingCodes::getLastGuid() const {
  requireRequest();
  return m_last.guid;
}

bool MarkingCodes::getLastWaitResult() const {
  requireRequest();
  return m_last.waitResult;
}

void MarkingCodes::addResult(const std::string& guid, int checkResult) {
  if (guid != m_last.guid)
    throw Errors::RegularErrorException(410, L"Индентификатор запроса не соответствует проверяемой КМ");
  m_last.checkResult = checkResult;
  // A code checked again overwrites its earlier record in place, so the list holds one record per
  // code, with the latest result.
  for (MarkingItem& item : m_items) {
    if (item.markingCode == m_last.markingCode) {
      item = m_last;
      return;
    }
  }
  m_items.push_back(m_last);
}

}  // namespace Quen::Component1C::Marking
