// A record set that a caller reads one record at a time: the whole set is
// read when it begins, kept in memory and handed out without device I/O.
#pragma once

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter {

class AbstractReport {
 public:
  virtual ~AbstractReport() = default;
  // Reads the set and adds the set's summary parameters.
  virtual void beginReport(Utils::Properties& output) = 0;
  // Adds the next record's parameters; error 30 when there is none.
  virtual void nextRecord(Utils::Properties& output) = 0;
  // Drops the records.
  virtual void endReport() = 0;
};

}  // namespace Plix10::FiscalPrinter
