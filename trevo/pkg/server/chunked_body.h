// A request body in chunks, read strictly: each chunk is its size in hex
// digits (an extension after ';' is left unread), CRLF, its data and CRLF;
// the last has size 0 and is followed by trailer lines and an empty line.
// The HTTP library's own reader takes a chunk whose data is not followed by
// CRLF for the end of the body, and the bytes after it for the next
// request; here such a body is malformed and the connection ends.
#pragma once

#include <cstddef>
#include <functional>

#include <httplib.h>

namespace Trevo::Server {

enum class ChunkedRead {
  Whole,
  Malformed,
  // The receiver took no more (the body is over its bound).
  Refused,
  // The stream gave no more: the peer went, a read timed out, or the
  // request's budget ran out.
  Cut,
};

using BodyReceiver = std::function<bool(const char* data, size_t size)>;

ChunkedRead readChunkedBody(httplib::Stream& stream, const BodyReceiver& receiver);

}  // namespace Trevo::Server
