// A driver handle opened through the C interface on the simulated register
// served over loopback TCP in this process, which answers at once, with a
// driver home of the benchmark's own and the driver's default log
// configuration; and the calling thread's CPU clock.
#pragma once

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/capi/libplix10.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/tcp_server.h"

namespace BenchSupport {

inline double threadCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct SimulatedRegisterHandle {
  SimulatedRegisterHandle(const std::string& homeName, int model) {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / homeName;
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("VKD10_HOME", home.string().c_str(), 1);
    setenv("VKD10_AO_CONFIG", "3", 1);
    this->model.attach(layer);
    const int port = server.start(0);
    libplix_create(&handle);
    const std::wstring settings = L"{\"Model\":" + std::to_wstring(model) +
                                  L",\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" + std::to_wstring(port) + L"}";
    libplix_set_settings(handle, settings.c_str());
    opened = libplix_open(handle) == 0;
    if (!opened) openError = std::to_string(libplix_error_code(handle));
  }
  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  P5Sim::TcpServer server{reg};
  libplix_handle handle = nullptr;
  bool opened = false;
  std::string openError;
};

}  // namespace BenchSupport
