/*
 * Copies the source in small chunks into a zlib stream; each handle has an owner that closes it on
 * every return path.
 */
#include "driver/utils/gzip.h"

#include <cstdio>
#include <memory>

#include <zlib.h>

namespace Plix10::Utils {

namespace {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
struct GzCloser {
  void operator()(gzFile_s* file) const { gzclose(file); }  // writes the trailer
};

}  // namespace

void compressFile(const std::string& source, const std::string& target) {
  std::unique_ptr<FILE, FileCloser> in(fopen(source.c_str(), "rb"));
  if (!in) return;
  std::unique_ptr<gzFile_s, GzCloser> out(gzopen(target.c_str(), "wb"));
  if (!out) return;
  char chunk[1024];
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, in.get())) > 0) {
    // The count is above zero here, so a result of 0 means a failed write.
    if (gzwrite(out.get(), chunk, static_cast<unsigned>(count)) <= 0) break;
  }
}

}  // namespace Plix10::Utils
