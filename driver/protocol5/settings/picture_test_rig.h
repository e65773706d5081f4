// A device over the simulated register with a scratch store folder for its
// serial number, and helpers that make picture files and call the picture
// operations with owned parameter lists.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/encodings.h"
#include "driver/utils/graphic/image.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {

// Input, output and user parameters for one call. The adding methods append to the input list and
// return the object, so that calls can be chained. Copying is disabled, and the destructor resets
// the input and output lists, so a pointer got from output must not be used after the object is
// gone.
struct Lists {
  Utils::Properties in, out, user;
  Lists() = default;
  Lists(const Lists&) = delete;
  Lists& operator=(const Lists&) = delete;
  ~Lists() {
    in.reset();
    out.reset();
  }
  Lists& integer(int id, int64_t value) {
    // Stored as unsigned 32 bits: -1 becomes 4294967295, which signedParameter turns back into -1.
    in.append(std::make_unique<Utils::IntegerProperty>(id, static_cast<uint32_t>(value)));
    return *this;
  }
  Lists& text(int id, const std::wstring& value) {
    in.append(std::make_unique<Utils::StringProperty>(id, value));
    return *this;
  }
  Lists& file(const std::filesystem::path& path) { return text(LIBPLIX_PARAM_FILENAME, path.wstring()); }
  Lists& real(int id, double value) {
    in.append(std::make_unique<Utils::DoubleProperty>(id, value));
    return *this;
  }
  Lists& flag(int id, bool value) {
    in.append(std::make_unique<Utils::BoolProperty>(id, value));
    return *this;
  }
  Lists& array(int id, const Utils::CmdBuf& value) {
    in.append(std::make_unique<Utils::ArrayProperty>(id, value));
    return *this;
  }
  // Gives the first output parameter with this id, or null when there is none.
  const Utils::Property* output(int id) const {
    for (const Utils::Property* value : out) {
      if (value->id() == id) return value;
    }
    return nullptr;
  }
};

// Starts a device for each test and ties its serial number to a picture folder under the scratch
// home.
class PictureRig : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    // The device must be started first, because the folder is registered under the serial number
    // read from it.
    start(kSomeRealModel);
    store = home / "pictures";
    platform.fake->pictures[Utils::Encodings::wstr_to_utf8(device->doGetSerial())] = store.string();
    // Drops the commands sent while connecting, so that tests see just those of their own calls.
    layer.clearCommands();
  }

  // A picture file of the given size with the listed dots dark.
  std::filesystem::path pictureFile(const std::string& name, unsigned width, unsigned height,
                                    const std::vector<std::pair<unsigned, unsigned>>& dark = {}) {
    std::unique_ptr<Utils::Graphic::Image> picture(Utils::Graphic::Image::create(width, height));
    for (const auto& [x, y] : dark) picture->setPixel(x, y, Utils::Graphic::Pixel::black);
    // Does nothing when the folder already exists, so a test can make several files.
    std::filesystem::create_directories(home / "files");
    const std::filesystem::path path = home / "files" / name;
    picture->save(path);
    return path;
  }
  // The fiscal commands sent with this code, in order.
  std::vector<P5Sim::Command> commands(const std::string& code) const {
    std::vector<P5Sim::Command> found;
    for (const auto& command : layer.commands(kFiscal)) {
      if (command.code == code) found.push_back(command);
    }
    return found;
  }
  std::vector<P5Sim::PrintedPicture> printed() {
    std::vector<P5Sim::PrintedPicture> result;
    // The pictures are copied inside the callback, so the result does not refer to the register's
    // state afterwards.
    model.with([&](P5Sim::RegisterState& s) { result = s.pictures.printed; });
    return result;
  }

  // SetUp names this folder but does not create it.
  std::filesystem::path store;
};

}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
