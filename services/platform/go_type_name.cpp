/*
 * Spells value kinds in Go's words. goKindName holds the table of names, and goTypeName for a JSON
 * value maps the value's run-time type to a kind and takes its name from that table.
 */
#include "services/platform/go_type_name.h"

namespace Plix10::Services {

// The names are string literals, so the pointer stays valid for the whole run and the caller frees
// nothing. A number cast to GoKind that matches no enumerator falls past the switch and prints as
// "<nil>".
const char* goKindName(GoKind kind) {
  switch (kind) {
    case GoKind::Nil:
      return "<nil>";
    case GoKind::Bool:
      return "bool";
    case GoKind::Int:
      return "int";
    case GoKind::Int8:
      return "int8";
    case GoKind::Int16:
      return "int16";
    case GoKind::Int32:
      return "int32";
    case GoKind::Int64:
      return "int64";
    case GoKind::Uint:
      return "uint";
    case GoKind::Uint8:
      return "uint8";
    case GoKind::Uint16:
      return "uint16";
    case GoKind::Uint32:
      return "uint32";
    case GoKind::Uint64:
      return "uint64";
    case GoKind::Float32:
      return "float32";
    case GoKind::Float64:
      return "float64";
    case GoKind::String:
      return "string";
    case GoKind::AnyList:
      return "[]interface {}";
    case GoKind::AnyMap:
      return "map[string]interface {}";
    case GoKind::Time:
      return "time.Time";
    case GoKind::Duration:
      return "time.Duration";
  }
  return "<nil>";
}

// The contents are not looked at: an empty array and a mixed one both give "[]interface {}".
std::string goTypeName(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return goKindName(GoKind::Nil);
    case Json::booleanValue:
      return goKindName(GoKind::Bool);
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      return goKindName(GoKind::Float64);
    case Json::stringValue:
      return goKindName(GoKind::String);
    case Json::arrayValue:
      return goKindName(GoKind::AnyList);
    case Json::objectValue:
      return goKindName(GoKind::AnyMap);
  }
  return goKindName(GoKind::Nil);
}

}  // namespace Plix10::Services
