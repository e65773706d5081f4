// The sale both receipt benches run: ten positions paid electronically and
// in cash, as a point of sale hands it to libplix_process_json.
#pragma once

#include <string>

namespace BenchSupport {

inline std::wstring tenItemSell() {
  std::wstring items;
  for (int i = 0; i < 10; ++i)
    items += std::wstring(i ? L"," : L"") + L"{\"type\":\"position\",\"name\":\"Товар №" + std::to_wstring(i + 1) +
             L"\",\"price\":12.5,\"quantity\":2,\"amount\":25,\"tax\":{\"type\":\"vat20\"},\"paymentMethod\":"
             L"\"fullPayment\","
             L"\"paymentObject\":\"commodity\"}";
  return L"{\"type\":\"sell\",\"operator\":{\"name\":\"Кассир\"},\"taxationType\":\"osn\",\"items\":[" + items +
         L"],\"payments\":[{\"type\":\"electronically\",\"sum\":200},{\"type\":\"cash\",\"sum\":50}]}";
}

}  // namespace BenchSupport
