// How a request's head frames its body, read strictly from the head's
// bytes as they came. The HTTP library's own reading of the fields drops a
// line it cannot parse (a space before the colon, no colon, a bare line
// feed, a folded line), decodes escapes in values and takes the first of
// two lengths; a proxy in front of the service may read the same head
// otherwise and send a second request inside what the service takes for a
// body. So a head that breaks the field-line grammar, or frames its body
// in more than one way, is refused before the library's fields are used.
#pragma once

#include <string_view>

namespace Trevo::Server {

struct RequestFraming {
  // Answered 400, and the connection ends with the answer.
  bool invalid = false;
  // Sound, but answered as the connection's last: a length beside chunks
  // (the chunks frame the body), or chunks under HTTP/1.0.
  bool closeAfterAnswer = false;
  bool chunked = false;
  // The one length the head gives (a repeated one of the same value
  // included), or -1 when it gives none or chunks frame the body.
  long long length = -1;
};

// head runs from the request line to the empty line that ends the head;
// version is the request line's ("HTTP/1.1").
RequestFraming readRequestFraming(std::string_view head, std::string_view version);

}  // namespace Trevo::Server
