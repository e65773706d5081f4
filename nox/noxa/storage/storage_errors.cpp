/*
 * Keeps a single object for each fixed error, built on the first call and handed out by reference
 * afterwards, so that comparing by identity works; C++ lets just one thread do the building.
 */
#include "nox/noxa/storage/storage_errors.h"

namespace Nox::Storage {

using Plix10::Services::Error;
using Plix10::Services::newError;

const Error& errInvalidKeyLength() {
  static const Error error = newError("invalid secret key length");
  return error;
}

const Error& errBucketNotFound() {
  static const Error error = newError("bucket not found");
  return error;
}

const Error& errKeyNotFound() {
  static const Error error = newError("key not found");
  return error;
}

const Error& errValueExpired() {
  static const Error error = newError("value expired");
  return error;
}

const Error& errBase64DecodeFailed() {
  static const Error error = newError("base64 decode failed");
  return error;
}

}  // namespace Nox::Storage
