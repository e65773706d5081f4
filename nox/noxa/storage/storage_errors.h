// The storage's fixed errors. Callers decide on them by identity through
// the wrapping (the bucket's or key's name in front), never by text.
#pragma once

#include "services/platform/error.h"

namespace Nox::Storage {

const Plix10::Services::Error& errInvalidKeyLength();    // "invalid secret key length"
const Plix10::Services::Error& errBucketNotFound();      // "bucket not found"
const Plix10::Services::Error& errKeyNotFound();         // "key not found"
const Plix10::Services::Error& errValueExpired();        // "value expired"
const Plix10::Services::Error& errBase64DecodeFailed();  // "base64 decode failed"

}  // namespace Nox::Storage
