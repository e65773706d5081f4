// "%T" of the error idiom: the name of a value's kind as Go prints it, for
// texts such as "Invalid parameter type %T" that peers and log readers know
// in Go's words. Every name comes from one fixed table, so a kind has one
// spelling wherever the programs print it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <json/value.h>

namespace Plix10::Services {

enum class GoKind {
  Nil,
  Bool,
  Int,  // Go's word-size integers, for callers that model them explicitly
  Int8,
  Int16,
  Int32,
  Int64,
  Uint,
  Uint8,
  Uint16,
  Uint32,
  Uint64,
  Float32,
  Float64,
  String,
  AnyList,  // a list of values of any kind, as a JSON array decodes
  AnyMap,   // an object of named values of any kind, as a JSON object decodes
  Time,
  Duration,
};

// The table: "<nil>", "bool", "int8", ..., "[]interface {}",
// "map[string]interface {}", "time.Time", "time.Duration".
const char* goKindName(GoKind kind);

template <class T>
struct IsStdVector : std::false_type {};
template <class T, class A>
struct IsStdVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsTimePoint : std::false_type {};
template <class C, class D>
struct IsTimePoint<std::chrono::time_point<C, D>> : std::true_type {};

template <class T>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};

// The kind of a value of a fixed C++ type; a type outside the table does not
// compile, so every kind printed is one the table spells.
template <class T>
constexpr GoKind goKindOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::nullptr_t>)
    return GoKind::Nil;
  else if constexpr (std::is_same_v<U, bool>)
    return GoKind::Bool;
  else if constexpr (std::is_same_v<U, std::byte>)
    return GoKind::Uint8;
  else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>)
    return sizeof(U) == 1   ? GoKind::Int8
           : sizeof(U) == 2 ? GoKind::Int16
           : sizeof(U) == 4 ? GoKind::Int32
                            : GoKind::Int64;
  else if constexpr (std::is_integral_v<U>)
    return sizeof(U) == 1   ? GoKind::Uint8
           : sizeof(U) == 2 ? GoKind::Uint16
           : sizeof(U) == 4 ? GoKind::Uint32
                            : GoKind::Uint64;
  else if constexpr (std::is_same_v<U, float>)
    return GoKind::Float32;
  else if constexpr (std::is_same_v<U, double>)
    return GoKind::Float64;
  else if constexpr (std::is_convertible_v<const U&, std::string_view>)
    return GoKind::String;
  else if constexpr (IsTimePoint<U>::value)
    return GoKind::Time;
  else if constexpr (IsDuration<U>::value)
    return GoKind::Duration;
  else
    static_assert(sizeof(U) == 0, "no Go kind for this type");
}

// "%T" of a value of a fixed type; a list is "[]" and its element's name
// (bytes print as "[]uint8", as Go's byte slices do).
template <class T>
std::string goTypeName() {
  using U = std::remove_cvref_t<T>;
  if constexpr (IsStdVector<U>::value)
    return "[]" + goTypeName<typename U::value_type>();
  else if constexpr (std::is_same_v<U, Json::Value>)
    static_assert(sizeof(U) == 0, "a JSON value's kind is known at run time: use goTypeName(value)");
  else
    return goKindName(goKindOf<U>());
}

template <class T>
std::string goTypeName(const T&) {
  return goTypeName<T>();
}

// "%T" of a decoded JSON value, with the kinds Go's decoder gives an empty
// interface: null "<nil>", every number "float64", arrays "[]interface {}",
// objects "map[string]interface {}".
std::string goTypeName(const Json::Value& value);

}  // namespace Plix10::Services
