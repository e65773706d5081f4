// The pattern layout of the driver's log lines: literal text and conversion
// characters (%d %c %p %t %m %n ... plus %L label, %P process id, %j message
// as a JSON string), each optionally with a width modifier.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/logging/backend/layout.h"

namespace Plix10::LogBackend {

class PatternLayout : public Layout {
 public:
  static const char* const DEFAULT_CONVERSION_PATTERN;
  static const char* const SIMPLE_CONVERSION_PATTERN;
  static const char* const BASIC_CONVERSION_PATTERN;
  static const char* const TTCC_CONVERSION_PATTERN;

  // One piece of the line: appends its text for an event.
  class PatternComponent {
   public:
    virtual ~PatternComponent() = default;
    virtual void append(std::string& out, const LoggingEvent& event) = 0;
  };

  PatternLayout();
  ~PatternLayout() override;

  std::string format(const LoggingEvent& event) override;
  std::unique_ptr<Layout> clone() const override;

  // Throws ConfigureFailure on a bad pattern; the components parsed before
  // the fault stay and the stored pattern is then empty.
  virtual void setConversionPattern(const std::string& pattern);
  virtual std::string getConversionPattern() const { return conversionPattern_; }
  virtual void clearConversionPattern();

 private:
  std::vector<std::unique_ptr<PatternComponent>> components_;
  std::string conversionPattern_;
};

}  // namespace Plix10::LogBackend
