/*
 * Builds a coded error's text and JSON, and reads one back from JSON. Both output forms follow the
 * cause in Err, so a chain of extended errors is written outermost first. Reading back is narrower
 * than writing: it restores code and message only. setPrm is the one method here that changes its
 * object; extend leaves its receiver alone and returns a new object.
 */
#include "nox/commonerrors/custom_error.h"

#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Nox::CommonErrors {

using Plix10::Services::appendJsonString;
using Plix10::Services::errorText;

std::string CustomError::text() const {
  std::string out = "error " + std::to_string(Code) + ": " + Message;
  if (!prm_.empty()) out += " [param: " + prm_ + "]";
  if (Err) out += ": [extends: " + errorText(Err) + "]";
  return out;
}

std::string CustomError::description() const { return prm_.empty() ? Message : Message + " [param: " + prm_ + "]"; }

// The three-argument constructor knows nothing of prm_, which is why the copy starts with an empty
// parameter.
std::shared_ptr<CustomError> CustomError::extend(Error cause) const {
  return std::make_shared<CustomError>(Code, Message, std::move(cause));
}

CustomError& CustomError::setPrm(std::string parameter) {
  prm_ = std::move(parameter);
  return *this;
}

void CustomError::appendJson(std::string& out) const {
  out += "{\"code\":" + std::to_string(Code) + ",\"message\":";
  appendJsonString(out, Message);
  out += ",\"param\":";
  appendJsonString(out, prm_);
  if (Err) {
    out += ",\"error\":";
    // A coded cause appends itself to the same buffer, so nesting goes as deep as the chain of
    // coded causes. Any other cause ends it with an empty object, and its text is not written.
    if (auto nested = std::dynamic_pointer_cast<const CustomError>(Err))
      nested->appendJson(out);
    else
      out += "{}";
  }
  out += '}';
}

std::string CustomError::toJson() const {
  std::string out;
  appendJson(out);
  return out;
}

Plix10::Services::Result<CustomError> customErrorFromJson(std::string_view json) {
  auto parsed = Plix10::Services::parseJsonStrict(json);
  if (!parsed.ok()) return parsed.error();
  const Json::Value& root = *parsed;
  if (!root.isObject()) return Plix10::Services::newError("json: cannot unmarshal into CustomError: not an object");
  int code = 0;
  std::string message;
  if (root.isMember("code")) {
    // isInt also turns down null and numbers outside the range of int, such as 3000000000, so
    // asInt below cannot fail.
    if (!root["code"].isInt())
      return Plix10::Services::newError("json: cannot unmarshal " + root["code"].toStyledString() +
                                        " into Go struct field CustomError.code of type int");
    code = root["code"].asInt();
  }
  if (root.isMember("message")) {
    if (!root["message"].isString())
      return Plix10::Services::newError(
          "json: cannot unmarshal into Go struct field CustomError.message of type string");
    message = root["message"].asString();
  }
  // An absent key is no error: {} gives code 0 and an empty message. The keys param and error are
  // not looked at.
  return CustomError(code, message);
}

std::shared_ptr<const CustomError> findCustomError(const Error& error) {
  return Plix10::Services::errorAs<CustomError>(error);
}

}  // namespace Nox::CommonErrors
