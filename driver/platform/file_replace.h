// Replacing a file's whole content so that a crash, a full disk or a lost
// power never leaves it half written: the new text goes to a temporary file
// in the same folder, reaches the disk, and is renamed over the old file.
#pragma once

#include <string>
#include <string_view>

namespace Plix10::Utils {

struct FileReplaceResult {
  bool written = false;
  // The temporary file could not be made (folder missing or read-only).
  bool openFailed = false;
  // Why the file was not written; empty when it was.
  std::string reason;
};

// `temporaryPath` must lie in the file's folder (a rename never crosses file
// systems) and be unique to the writer when several may write at once. On
// any failure the old file is left as it was and the temporary one is gone.
FileReplaceResult replaceFileContent(const std::string& path, std::string_view content,
                                     const std::string& temporaryPath);

}  // namespace Plix10::Utils
