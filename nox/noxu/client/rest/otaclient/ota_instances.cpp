/*
 * Turns the JSON body of the update server's application list into OtaInstances, all or nothing.
 * decodeOtaInstances parses the body and gives the top value to an ObjectReader; readInstance and
 * readPlatform then name the members, with a nested reader for each inner object. All readers of
 * one decode share a single Error by reference: the first mismatch fills it and later reads leave
 * their targets alone, so the read functions need no checks between members. That error is looked
 * at once, at the end, and a partly filled list is then dropped.
 */
#include "nox/noxu/client/rest/otaclient/ota_instances.h"

#include <cmath>
#include <functional>

#include <json/value.h>

#include "services/platform/go_format.h"
#include "services/platform/json_reader.h"

namespace Nox::Noxu::OtaClient {

using Plix10::Services::Error;
using Plix10::Services::newError;

namespace {

// Reads typed members of one JSON object; the first mismatch is kept and
// every later read does nothing.
class ObjectReader {
 public:
  // The object and the error are held by reference, so a reader must not outlive either. The path
  // is its own copy and grows by one key per level: OtaInstances, OtaInstances.data,
  // OtaInstances.data.meta.
  ObjectReader(const Json::Value& object, std::string path, Error& failure)
      : object_(object), path_(std::move(path)), failure_(failure) {}

  void text(const char* key, std::string& out) {
    if (const auto* value = member(key)) {
      if (value->isString())
        out = value->asString();
      else
        mismatch(key, "string");
    }
  }
  // A whole number written with a fraction part still counts: 7.0 is read as 7, while 7.5 or a
  // number outside the int64 range is a mismatch.
  void integer(const char* key, int64_t& out) {
    if (const auto* value = member(key)) {
      if (value->isInt64() && (value->isIntegral() || std::trunc(value->asDouble()) == value->asDouble()))
        out = value->asInt64();
      else
        mismatch(key, "int64");
    }
  }
  void boolean(const char* key, bool& out) {
    if (const auto* value = member(key)) {
      if (value->isBool())
        out = value->asBool();
      else
        mismatch(key, "bool");
    }
  }
  void time(const char* key, std::optional<std::chrono::system_clock::time_point>& out) {
    if (const auto* value = member(key)) {
      if (!value->isString()) return mismatch(key, "time.Time");
      // The server's unset times come as Go's zero time.
      auto parsed = Plix10::Services::parseRfc3339OrZero(value->asString());
      // The parser's own error is passed on as it is, so unlike a mismatch it carries no field
      // path.
      if (!parsed.ok()) return fail(parsed.error());
      out = *parsed;
    }
  }
  // A null item becomes an empty string instead of being skipped, so the vector keeps the array's
  // length: ["386", null] gives two entries.
  void texts(const char* key, std::vector<std::string>& out) {
    array(key, "[]string", [&](const Json::Value& item) {
      if (!item.isString() && !item.isNull()) return mismatch(key, "string");
      out.push_back(item.isString() ? item.asString() : std::string());
    });
  }
  // Adds to what out already holds, so the target must start at 0. Items of any type count, null
  // included: [1, "a", null] adds 3.
  void count(const char* key, size_t& out) {
    array(key, "[]interface {}", [&](const Json::Value&) { ++out; });
  }
  void array(const char* key, const char* type, const std::function<void(const Json::Value&)>& each) {
    if (const auto* value = member(key)) {
      if (!value->isArray()) return mismatch(key, type);
      // The loop has no early exit; the test before each item is what stops the callback once an
      // earlier item has failed.
      for (const auto& item : *value)
        if (!failure_) each(item);
    }
  }
  // Each item is read into a fresh T, so members missing from one item keep T's defaults and take
  // nothing over from the item before. A null item still adds a default T.
  template <class T>
  void objects(const char* key, std::vector<T>& out, const std::function<void(ObjectReader&, T&)>& read) {
    array(key, "[]struct", [&](const Json::Value& item) {
      if (!item.isObject() && !item.isNull()) return mismatch(key, "struct");
      T made;
      // The array index is not part of the path: a bad id in any entry is reported as
      // OtaInstances.data.id.
      ObjectReader inner(item, path_ + "." + key, failure_);
      read(inner, made);
      out.push_back(std::move(made));
    });
  }
  // A member that is an object; null leaves it empty.
  void object(const char* key, const std::function<void(ObjectReader&)>& read) {
    if (const auto* value = member(key)) {
      if (!value->isObject()) return mismatch(key, "struct");
      ObjectReader inner(*value, path_ + "." + key, failure_);
      read(inner);
    }
  }

 private:
  // The member to read: none when absent or null (Go leaves those empty),
  // or once something failed.
  const Json::Value* member(const char* key) const {
    // A null array item or a null body arrives here as a value that is not an object; each member
    // of it then counts as absent.
    if (failure_ || !object_.isObject()) return nullptr;
    const auto* value = object_.find(key, key + std::char_traits<char>::length(key));
    return value == nullptr || value->isNull() ? nullptr : value;
  }
  // Looks the key up again and dereferences the result unchecked, so it may be called only after
  // member() has found that key.
  void mismatch(const char* key, const char* type) {
    fail(Plix10::Services::jsonUnmarshalError(*object_.find(key, key + std::char_traits<char>::length(key)),
                                              "Go struct field " + path_ + "." + key + " of type " + type));
  }
  void fail(Error error) {
    if (!failure_) failure_ = std::move(error);
  }

  const Json::Value& object_;
  std::string path_;
  Error& failure_;
};

void readPlatform(ObjectReader& reader, SupportedPlatform& platform) {
  reader.texts("types", platform.Types);
  reader.count("versions", platform.Versions);
  reader.texts("architectures", platform.Architectures);
}

void readInstance(ObjectReader& reader, OtaInstance& instance) {
  reader.integer("id", instance.ID);
  reader.text("status", instance.Status);
  reader.text("packageName", instance.PackageName);
  reader.text("versionCode", instance.VersionCode);
  reader.boolean("privUpd", instance.PrivUpd);
  reader.text("versionName", instance.VersionName);
  reader.text("name", instance.Name);
  reader.object("meta", [&](ObjectReader& meta) {
    meta.object("media", [&](ObjectReader& media) {
      auto& m = instance.meta.media;
      media.text("name", m.Name);
      media.integer("size", m.Size);
      media.text("md5Hash", m.Md5Hash);
      media.text("selfLink", m.SelfLink);
      media.text("mediaLink", m.MediaLink);
      media.boolean("required", m.Required);
      media.objects<SupportedPlatform>("supportedPlatforms", m.SupportedPlatforms, readPlatform);
    });
    // The same key occurs at two levels: this list belongs to meta, the one read above to
    // meta.media, and they are kept apart.
    meta.objects<SupportedPlatform>("supportedPlatforms", instance.meta.SupportedPlatforms, readPlatform);
    meta.text("type", instance.meta.Type);
  });
  reader.text("changelog", instance.Changelog);
  reader.time("createdAt", instance.CreatedAt);
  reader.time("updatedAt", instance.UpdatedAt);
  reader.objects<AndroidModel>("androidModels", instance.AndroidModels, [](ObjectReader& model, AndroidModel& made) {
    model.integer("id", made.ID);
    model.text("name", made.Name);
  });
  reader.count("groups", instance.Groups);
  reader.boolean("isPublic", instance.IsPublic);
}

}  // namespace

Plix10::Services::Result<OtaInstances> decodeOtaInstances(std::string_view body) {
  auto parsed = Plix10::Services::parseJsonStrict(body);
  if (!parsed.ok()) return parsed.error();
  // A body of plain null passes and gives an empty list, just as an object without data does. An
  // array, string or number at the top is refused here, before any reader exists.
  if (!parsed->isObject() && !parsed->isNull())
    return newError("json: cannot unmarshal " + std::string(parsed->isArray() ? "array" : "value") +
                    " into Go value of type otaclient.OtaInstances");
  OtaInstances instances;
  Error failure;
  ObjectReader top(*parsed, "OtaInstances", failure);
  top.objects<OtaInstance>("data", instances.Data, readInstance);
  if (failure) return failure;
  return instances;
}

}  // namespace Nox::Noxu::OtaClient
