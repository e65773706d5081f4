/*
 * Fills spans from getrandom and makes UUIDs through libuuid, which finds its own randomness, so
 * uuidV4 does not depend on any RandomSource.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <uuid/uuid.h>

#include "services/platform/random.h"

namespace Plix10::Services {
namespace {

class SystemRandom : public RandomSource {
 public:
  Error fill(std::span<uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      // The call may deliver fewer bytes than asked, so the loop goes on from done.
      const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
      if (got < 0) {
        // A signal came before any byte was delivered; the same request is repeated.
        if (errno == EINTR) continue;
        return newError(std::string("getrandom: ") + std::strerror(errno));
      }
      done += static_cast<size_t>(got);
    }
    return {};
  }
};

}  // namespace

std::shared_ptr<RandomSource> systemRandom() {
  static const std::shared_ptr<RandomSource> source = std::make_shared<SystemRandom>();
  return source;
}

std::string uuidV4() {
  uuid_t id;
  uuid_generate_random(id);
  // 36 characters and the closing zero.
  char text[37];
  uuid_unparse_lower(id, text);
  return text;
}

}  // namespace Plix10::Services
