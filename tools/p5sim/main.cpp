// The simulated register as a program: p5sim [port [frame|silent|wrong]].
// Prints the port it listens on (127.0.0.1) and serves until its standard
// input closes. The register answers from its model: registered, with a
// fiscal storage, the shift closed. The second argument chooses how it
// meets the driver's probe. Every document the register closes is written
// to standard error as the register would print it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "driver/utils/encodings.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/firmware_loading.h"
#include "tools/p5sim/receipt_printout.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/tcp_server.h"

namespace {

const char kUsage[] =
    "Usage: p5sim [port [frame|silent|wrong]]\n"
    "A simulated protocol-5 cash register serving the driver over TCP on 127.0.0.1.\n"
    "  port    TCP port to listen on; 0 or none takes a free one\n"
    "  frame   answer the driver's probe as a register does (default);\n"
    "          silent: never answer it; wrong: answer with a wrong byte\n"
    "Writes the port it listens on to standard output, then serves until its\n"
    "standard input closes (end of file). Each document the register closes is\n"
    "written to standard error as printed, and at the end everything it printed,\n"
    "line by line. Exits 1 when it cannot listen.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer(reg);
  model.attach(layer);
  P5Sim::attachBootLoader(reg, model);
  // What the register would print for each document it closes.
  model.with([](P5Sim::RegisterState& state) {
    state.documents.onPrinted = [](const P5Sim::PrintedDocument& printed) {
      const std::string text = P5Sim::printoutOf(printed);
      std::fwrite(text.data(), 1, text.size(), stderr);
    };
  });
  const std::string probe = argc > 2 ? argv[2] : "frame";
  if (probe == "silent") reg.setProbeReply(P5Sim::ProbeReply::Silent);
  if (probe == "wrong") reg.setProbeReply(P5Sim::ProbeReply::WrongByte);
  P5Sim::TcpServer server(reg);
  const int port = server.start(argc > 1 ? std::atoi(argv[1]) : 0);
  if (port < 0) {
    std::fprintf(stderr, "p5sim: cannot listen\n");
    return 1;
  }
  std::printf("%d\n", port);
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.stop();
  // What the register printed, line by line; its code page is CP866, the
  // terminal's UTF-8.
  using Plix10::Utils::Encodings;
  for (const P5Sim::Bytes& line : model.state().print.printout) {
    const std::string text =
        Encodings::wstr_to_utf8(Encodings::to_wchar(std::string(line.begin(), line.end()), Encodings::Cp866));
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  return 0;
}
