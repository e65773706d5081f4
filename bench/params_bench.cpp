// Costs of the parameter model on one call's worth of parameters: building a
// list of 50 mixed values, reading each as text and back, and carrying the
// list through JSON text.
#include <memory>

#include <benchmark/benchmark.h>

#include "driver/params/array_property.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/params/properties.h"

namespace {

using namespace Plix10::Utils;

// Appends 50 values with ids 65536 to 65585, cycling through six kinds. As 50 is 8 times 6 plus 2,
// there are nine integers, nine doubles and eight of each other kind.
void fill(Properties& list) {
  const uint8_t bytes[] = {0x02, 0x93, 0x1C, 0x00, 0x1A, 0x2B};
  for (int i = 0; i < 50; ++i) {
    const int32_t id = 65536 + i;
    switch (i % 6) {
      case 0:
        list.append(std::make_unique<IntegerProperty>(id, 1000u * i));
        break;
      case 1:
        list.append(std::make_unique<DoubleProperty>(id, 73.15 * i));
        break;
      case 2:
        list.append(std::make_unique<BoolProperty>(id, i % 4 == 1));
        break;
      case 3:
        list.append(std::make_unique<StringProperty>(id, L"Молоко 3,2% 1 л"));
        break;
      case 4:
        list.append(std::make_unique<DateTimeProperty>(id, 1706702709 + i));
        break;
      default:
        // The length is given by hand and must match the number of elements in bytes.
        list.append(std::make_unique<ArrayProperty>(id, bytes, 6));
        break;
    }
  }
}

// The value made again from its text, as a caller that reads a value as text
// and sets it back would.
std::unique_ptr<Property> fromText(const Property& p) {
  const std::wstring text = p.asString();
  // The text is wrapped in a string property so that the property's own conversions do the
  // parsing; the type of the original only selects which one is called.
  StringProperty asText(p.id(), text);
  switch (p.type()) {
    case Property::TypeInteger:
      return std::make_unique<IntegerProperty>(p.id(), asText.asInteger());
    case Property::TypeDouble:
      return std::make_unique<DoubleProperty>(p.id(), asText.asDouble());
    case Property::TypeBool:
      return std::make_unique<BoolProperty>(p.id(), asText.asBool());
    case Property::TypeArray:
      return std::make_unique<ArrayProperty>(p.id(), asText.asArray());
    // Strings need no parsing, and a date and time has no case above, so both come back as string
    // properties.
    default:
      return std::make_unique<StringProperty>(p.id(), text);
  }
}

void BM_BuildList50(benchmark::State& state) {
  for (auto _ : state) {
    Properties list;
    fill(list);
    benchmark::DoNotOptimize(list.values.data());
    // Inside the loop, so emptying the list counts in the measured time along with building it.
    list.reset();
  }
}
BENCHMARK(BM_BuildList50);

void BM_TextRoundTrip50(benchmark::State& state) {
  Properties list;
  // The source list is filled once, outside the loop; the time covers turning values into text,
  // parsing them and building the second list.
  fill(list);
  for (auto _ : state) {
    Properties back;
    for (const Property* p : list) back.append(fromText(*p));
    benchmark::DoNotOptimize(back.values.data());
    back.reset();
  }
  list.reset();
}
BENCHMARK(BM_TextRoundTrip50);

void BM_JsonRoundTrip50(benchmark::State& state) {
  Properties list;
  fill(list);
  for (auto _ : state) {
    Json::Value array(Json::arrayValue);
    for (const Property* p : list) {
      Json::Value item(Json::objectValue);
      item["i"] = p->id();
      item["t"] = p->type();
      // The JSON value holds narrow strings, so the wide text is converted to UTF-8, and that
      // conversion is part of the cost measured.
      item["v"] = Encodings::to_char(p->asString(), Encodings::Utf8);
      array.append(item);
    }
    // Writing and parsing both happen in each iteration, so the result is the sum of the two
    // directions.
    const std::string text = JsonUtils::jsonToCStringFast(array);
    Json::Value parsed;
    JsonUtils::parseJson(text, parsed);
    Properties back;
    for (const Json::Value& item : parsed) {
      // The keys must stay the same as those written in the loop above.
      StringProperty asText(JsonUtils::parseInt(item, L"i"), JsonUtils::parseString(item, L"v"));
      back.append(fromText(asText));
    }
    benchmark::DoNotOptimize(back.values.data());
    back.reset();
  }
  list.reset();
}
BENCHMARK(BM_JsonRoundTrip50);

}  // namespace
