// The universal counters on the register: "S1" state, "S2"/"S3" the layer
// configuration, "S4" the counters memory in 512-byte pieces, "S5" reset;
// and the driver's cache of one whole reading, from which many counters can
// be read without a command.
#include <algorithm>
#include <array>
#include <optional>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/output_list.h"
#include "driver/utils/conversions.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr uint32_t kPieceSize = 512;
// A register's counters memory is a few kilobytes; one that keeps sending
// full pieces past this is broken, and the driver stops instead of growing
// the buffer without end.
constexpr uint32_t kMaxCountersData = 1024u * 1024u;
constexpr size_t kCounterConfigFields = 12;

int layerId(int layer) { return LIBPLIX_PARAM_UC_LAYER_1 + 4 * layer; }
int flagsId(int layer) { return LIBPLIX_PARAM_UC_FLAGS_1 + 4 * layer; }
int maskId(int layer) { return LIBPLIX_PARAM_UC_MASK_1 + 4 * layer; }
int valueId(int layer) { return LIBPLIX_PARAM_UC_LAYER_VALUE_1 + 4 * layer; }

Utils::CmdBuf fourBytes(uint32_t value) {
  Utils::CmdBuf bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return bytes;
}

Utils::CmdBuf countersDecimal(uint64_t value) { return Utils::CmdBuf::fromNumberString(value); }

uint32_t decimalField(const Fields& answer, size_t index) {
  return Utils::StringUtils::fromWString<uint32_t>(answer[index].asString(Utils::Encodings::Utf8));
}

// The three fields of one layer, checked in the order layer, flags, mask,
// kind value.
void appendLayerFields(const Utils::Properties& in, int layer, Fields& fields) {
  const Utils::Property* kind = in.getLast(layerId(layer));
  if (kind == nullptr) throw Utils::NoRequiredParamException(layerId(layer));
  if (kind->asInteger() == 0) {
    fields.push_back(Utils::CmdBuf::fromString("0"));
    fields.push_back(Utils::CmdBuf::fromString("0"));
    fields.push_back(fourBytes(0));
    return;
  }
  const Utils::Property* flags = in.getLast(flagsId(layer));
  if (flags == nullptr) throw Utils::NoRequiredParamException(flagsId(layer));
  const Utils::Property* mask = in.getLast(maskId(layer));
  if (mask == nullptr) throw Utils::NoRequiredParamException(maskId(layer));
  const bool numericMask = mask->type() == Utils::Property::TypeInteger || mask->type() == Utils::Property::TypeDouble;
  const Utils::CmdBuf maskField = numericMask ? fourBytes(mask->asInteger()) : mask->asArray();
  // Kinds of 10 and more all fail the same way; the cut keeps them so.
  const int tag = convertUCLayerToTag(static_cast<int>(std::min<uint32_t>(kind->asInteger(), 10)));
  fields.push_back(countersDecimal(static_cast<uint64_t>(tag)));
  fields.push_back(Utils::CmdBuf::fromString(flags->asString(), Utils::Encodings::Utf8));
  fields.push_back(maskField);
}

void putConfigs(const UCConfigs& configs, Utils::Properties& out) {
  for (int layer = 0; layer < 4; ++layer) {
    putInteger(out, layerId(layer), configs[layer].kind);
    putInteger(out, flagsId(layer), configs[layer].flags);
    putBytes(out, maskId(layer), fourBytes(configs[layer].mask));
  }
}

}  // namespace

void Quen50FiscalPrinter::doReadUniversalCountersState(UCState& state) {
  const Fields answer = queryFiscal('S', '1');
  requireFields(answer, 4);
  state.version = decimalField(answer, 0);
  state.availableMemory = decimalField(answer, 1);
  state.usedMemoryBySums = decimalField(answer, 2);
  state.usedMemoryByQuantities = decimalField(answer, 3);
}

void Quen50FiscalPrinter::doReadUniversalCountersConfig(UCConfigs& configs) {
  parseUniversalCountersConfig(queryFiscal('S', '3'), configs);
}

void Quen50FiscalPrinter::doReadUniversalCounters(Utils::CmdBuf& data) {
  data.clear();
  try {
    for (;;) {
      const Fields answer =
          queryFiscal('S', '4', {countersDecimal(data.size()), Utils::CmdBuf::fromString(std::to_string(kPieceSize))});
      if (answer.empty()) {
        throw Utils::Exception(LIBPLIX_ERROR_UNIVERSAL_COUNTERS_FAULT, L"Отсутствуют данные универсальных счетчиков");
      }
      data.append(answer[0]);
      if (answer[0].size() < kPieceSize) return;
      if (data.size() > kMaxCountersData) throw Utils::Exception(LIBPLIX_ERROR_UNIVERSAL_COUNTERS_FAULT, L"");
    }
  } catch (const Utils::Exception& error) {
    // The register refuses the piece past its memory's end with a format
    // error instead of answering a short one.
    if (error.code() == LIBPLIX_ERROR_INVALID_COMMAND_FORMAT) return;
    throw;
  }
}

uint64_t Quen50FiscalPrinter::doReadUniversalCounter(const Utils::Properties& in, UCType type) {
  std::array<uint32_t, 4> values{};
  bool anyGiven = false;
  for (int layer = 0; layer < 4; ++layer) {
    const Utils::Property* value = in.getLast(valueId(layer));
    values[layer] = value ? value->asInteger() : 0;
    anyGiven = anyGiven || values[layer] != 0;
  }
  if (!anyGiven) throw Utils::Exception(LIBPLIX_ERROR_INVALID_UC_COUNTER, L"Не задано значение ни одного разреза");

  std::optional<UniversalCountersData> fresh;
  if (!universalCountersCache_.filled()) {
    fresh.emplace();
    doReadUniversalCounters(fresh->counters);
    doReadUniversalCountersConfig(fresh->configs);
    doReadUniversalCountersState(fresh->state);
  }
  const UniversalCountersData& source = fresh ? *fresh : universalCountersCache_;
  const uint32_t cell = universalCounterCell(source.configs, values, type);
  const uint64_t offset = type == UCSum ? 8ull * cell : source.state.usedMemoryBySums + 4ull * cell;
  Logger& log = Logger::instance();
  if (type == UCSum) {
    log.info("FiscalPrinter", L"Читаем суммовой счетчик в ячейке %d...", static_cast<int>(cell));
  } else {
    log.info("FiscalPrinter", L"Читаем количественный счетчик в ячейке %d", static_cast<int>(cell));
  }
  log.info("FiscalPrinter", L"Отступ - %d...", static_cast<int>(offset));
  return readUniversalCounterCell(source, cell, type);
}

void Quen50FiscalPrinter::writeUniversalCountersSettings(const Utils::Properties& in, Utils::Properties&,
                                                         const Utils::Properties&) {
  Fields fields;
  for (int layer = 0; layer < 4; ++layer) appendLayerFields(in, layer, fields);
  const Fields held = queryFiscal('S', '3');
  bool same = held.size() >= kCounterConfigFields;
  for (size_t i = 0; same && i < kCounterConfigFields; ++i) same = held[i] == fields[i];
  if (!same) queryFiscal('S', '2', fields);
}

void Quen50FiscalPrinter::readUniversalCountersSettings(const Utils::Properties&, Utils::Properties& out,
                                                        const Utils::Properties&) {
  UCConfigs configs{};
  doReadUniversalCountersConfig(configs);
  putConfigs(configs, out);
}

void Quen50FiscalPrinter::queryUniversalCountersState(const Utils::Properties&, Utils::Properties& out,
                                                      const Utils::Properties&) {
  UCState state;
  doReadUniversalCountersState(state);
  putInteger(out, LIBPLIX_PARAM_UC_VERSION, state.version);
  putInteger(out, LIBPLIX_PARAM_UC_AVAILABLE_MEMORY, state.availableMemory);
  putInteger(out, LIBPLIX_PARAM_UC_USED_MEMORY_BY_SUMS, state.usedMemoryBySums);
  putInteger(out, LIBPLIX_PARAM_UC_USED_MEMORY_BY_QUANTITIES, state.usedMemoryByQuantities);
}

void Quen50FiscalPrinter::resetUniversalCounters(const Utils::Properties&, Utils::Properties&,
                                                 const Utils::Properties&) {
  queryFiscal('S', '5');
}

void Quen50FiscalPrinter::cacheUniversalCounters(const Utils::Properties&, Utils::Properties&,
                                                 const Utils::Properties&) {
  doReadUniversalCounters(universalCountersCache_.counters);
  doReadUniversalCountersState(universalCountersCache_.state);
  doReadUniversalCountersConfig(universalCountersCache_.configs);
}

void Quen50FiscalPrinter::readUniversalCounterSum(const Utils::Properties& in, Utils::Properties& out,
                                                  const Utils::Properties&) {
  const Utils::Number millionths(doReadUniversalCounter(in, UCSum));
  putDouble(out, LIBPLIX_PARAM_SUM, (millionths / Utils::Number(1000000)).round(6).toDouble());
}

void Quen50FiscalPrinter::readUniversalCounterQuantity(const Utils::Properties& in, Utils::Properties& out,
                                                       const Utils::Properties&) {
  putInteger(out, LIBPLIX_PARAM_COUNT, static_cast<uint32_t>(doReadUniversalCounter(in, UCQuantity)));
}

void Quen50FiscalPrinter::clearUniversalCountersCache(const Utils::Properties&, Utils::Properties&,
                                                      const Utils::Properties&) {
  universalCountersCache_.clear();
}

}  // namespace Plix10::FiscalPrinter::Quen
