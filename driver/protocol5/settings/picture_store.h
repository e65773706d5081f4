// The driver's own store of pictures for one register: a folder of BMP
// files named by their number ("12.bmp"). Only numbered files belong to the
// store; anything else in the folder is the user's, and only a reset of the
// register's settings removes its BMP files too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/platform/os_path.h"
#include "driver/utils/graphic/image.h"

namespace Plix10::FiscalPrinter::Quen {

using Utils::Path;

// The number of a store file name ("12.bmp" is 12): decimal digits only
// before the four-character extension, fitting a signed 32-bit integer.
std::optional<int> storedPictureNumber(const std::string& name);
// True for a name that is not a stored picture.
bool removeNotNumberPicture(const Path& path);
// Orders stored pictures by number; names without one come first.
bool sortPictureFile(const Path& a, const Path& b);

class PictureStore {
 public:
  // An empty folder (a serial that cannot name one) makes a store that
  // holds nothing and refuses to save.
  explicit PictureStore(Path folder) : folder_(std::move(folder)) {}

  bool usable() const { return !folder_.empty(); }
  // The numbered file names, in numeric order.
  std::vector<Path> numberedFiles() const;
  // Saves the picture under the next free number and answers it. Two
  // savers at once never share a number: the file is claimed exclusively.
  // 155 when the folder cannot be used or written.
  int save(Utils::Graphic::Image& picture) const;
  Path fileOf(int number) const;
  // Removes every numbered file; a file that cannot be removed stays.
  void clear() const;
  // Removes every BMP file of the folder, numbered or not (a reset to the
  // factory state); a file that cannot be removed stays.
  void clearEveryPicture() const;

 private:
  Path folder_;
};

}  // namespace Plix10::FiscalPrinter::Quen
