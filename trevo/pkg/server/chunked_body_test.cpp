#include "trevo/pkg/server/chunked_body.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace Trevo::Server {
namespace {

// The bytes of a request's body as a stream that gives at most a few of
// them per read, as a slow peer does.
class PieceStream : public httplib::Stream {
 public:
  explicit PieceStream(std::string bytes) : bytes_(std::move(bytes)) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return false; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t given = std::min({size, bytes_.size() - offset_, size_t{3}});
    if (given == 0) return 0;
    std::memcpy(ptr, bytes_.data() + offset_, given);
    offset_ += given;
    return static_cast<ssize_t>(given);
  }
  ssize_t write(const char*, size_t) override { return -1; }
  void get_remote_ip_and_port(std::string&, int&) const override {}
  void get_local_ip_and_port(std::string&, int&) const override {}
  socket_t socket() const override { return INVALID_SOCKET; }
  // What is left for the next request.
  std::string rest() const { return bytes_.substr(offset_); }

 private:
  std::string bytes_;
  size_t offset_ = 0;
};

TEST(ChunkedBody, ReadsTheBodyAndNotOneByteOfTheNextRequest) {
  const struct {
    const char* bytes;
    ChunkedRead outcome;
    const char* body;
  } cases[] = {
      {"2\r\n{}\r\n0\r\n\r\nNEXT", ChunkedRead::Whole, "{}"},
      {"1;name=value\r\n{\r\nA ; x\r\n0123456789\r\n000\r\n\r\nNEXT", ChunkedRead::Whole, "{0123456789"},
      {"2\r\n{}\r\n0\r\nX-Trailer: 1\r\n\r\nNEXT", ChunkedRead::Whole, "{}"},
      {"0\r\n\r\nNEXT", ChunkedRead::Whole, ""},
      // The data runs on past its size, or is cut short.
      {"2\r\n{}XX\r\n0\r\n\r\n", ChunkedRead::Malformed, "{}"},
      {"4\r\n{}\r\n", ChunkedRead::Cut, "{}\r\n"},
      // Sizes that are no hex number, or no size a body could have.
      {"zz\r\n{}\r\n0\r\n\r\n", ChunkedRead::Malformed, ""},
      {"-1\r\n{}\r\n0\r\n\r\n", ChunkedRead::Malformed, ""},
      {" 2\r\n{}\r\n0\r\n\r\n", ChunkedRead::Malformed, ""},
      {"0x2\r\n{}\r\n0\r\n\r\n", ChunkedRead::Malformed, ""},
      {"2 \r\n{}\r\n0\r\n\r\n", ChunkedRead::Malformed, ""},
      {"\r\n{}\r\n0\r\n\r\n", ChunkedRead::Malformed, ""},
      {"ffffffffffffffff\r\n{}\r\n0\r\n\r\n", ChunkedRead::Malformed, ""},
      // Lines that end without CRLF, or never end.
      {"2\n{}\r\n0\r\n\r\n", ChunkedRead::Malformed, ""},
      {"2\r\n{}\r\n0\r\n\n", ChunkedRead::Malformed, "{}"},
      {"2\r\n{}\r\n0\r\n\r", ChunkedRead::Cut, "{}"},
      {"2\r\n{}", ChunkedRead::Cut, "{}"},
  };
  for (const auto& c : cases) {
    PieceStream stream(c.bytes);
    std::string body;
    const ChunkedRead outcome = readChunkedBody(stream, [&](const char* data, size_t size) {
      body.append(data, size);
      return true;
    });
    EXPECT_EQ(outcome, c.outcome) << c.bytes;
    EXPECT_EQ(body, c.body) << c.bytes;
    // A whole body is read up to its end and not a byte further.
    if (c.outcome == ChunkedRead::Whole) {
      EXPECT_EQ(stream.rest(), "NEXT") << c.bytes;
    }
  }
}

TEST(ChunkedBody, ALineWithoutEndAndARefusingReceiverStopTheReading) {
  PieceStream endless("1;" + std::string(100000, 'x'));
  EXPECT_EQ(readChunkedBody(endless, [](const char*, size_t) { return true; }), ChunkedRead::Malformed);
  EXPECT_GT(endless.rest().size(), 90000u) << "the line was read beyond its bound";

  PieceStream large("10\r\n0123456789abcdef\r\n0\r\n\r\n");
  size_t taken = 0;
  EXPECT_EQ(readChunkedBody(large,
                            [&](const char*, size_t size) {
                              taken += size;
                              return taken < 6;
                            }),
            ChunkedRead::Refused);
  EXPECT_EQ(taken, 6u);
}

}  // namespace
}  // namespace Trevo::Server
