// The two listener interfaces of the link: a channel listener receives the
// frames no request waits for; the link itself is handed to listeners as a
// data listener through which they send their own frames.
#pragma once

#include <vector>

namespace Plix10::FiscalPrinter {

class ITransportDataCallback {
 public:
  virtual void onDataReceived(const std::vector<unsigned char>& data) = 0;
  virtual void onTransportReinit() = 0;

 protected:
  ~ITransportDataCallback() = default;  // the link never deletes a listener
};

}  // namespace Plix10::FiscalPrinter

namespace Plix10::FiscalPrinter::Quen {

class OnTransportDataListener {
 public:
  virtual void onTransportDataReady(int channel, const std::vector<unsigned char>& data) = 0;

 protected:
  ~OnTransportDataListener() = default;
};

}  // namespace Plix10::FiscalPrinter::Quen
