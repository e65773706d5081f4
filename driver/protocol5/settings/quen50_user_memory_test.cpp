/*
 * Exercises the user memory and user script operations of the device against a simulated register,
 * checking both the answers and what was sent. The fixture starts the model device, and its
 * helpers wrap raw property pointers into an input list, run one operation and turn a thrown error
 * into a code. Results land in the shared `out` list. Tests then compare that list with the
 * command log in `layer` and the register state in `model`, so the order of the calls inside a
 * test matters.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/frame/operation_test_support.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/utils/cmd_buf_test_bytes.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using Utils::TestBytes::hex;

class UserMemoryTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    start(kSomeRealModel);
    // The tests compare the complete list of fiscal commands or require it to be empty, so
    // whatever start() sent has to be dropped first.
    layer.clearCommands();
  }
  ~UserMemoryTest() override { out.reset(); }

  // Runs the device operation with the given parameters (the list owns
  // them); answers the error code.
  using Operation = void (Quen50FiscalPrinter::*)(const Utils::Properties&, Utils::Properties&,
                                                  const Utils::Properties&);
  int run(Operation operation, std::vector<Utils::Property*> values) {
    Utils::Properties in, user;
    // Each raw pointer passes to `in` here, so a property built by the helpers below must be
    // handed to one run only.
    for (Utils::Property* v : values) in.append(std::unique_ptr<Utils::Property>(v));
    // errorOf answers the code of a thrown driver error and 0 on success, so a refusal does not
    // leave this method early and `in` is still reset. `out` is not cleared here; a test that
    // needs it empty resets it itself.
    const int code = errorOf([&] { ((*device).*operation)(in, out, user); });
    in.reset();
    return code;
  }
  int memory(std::vector<Utils::Property*> values) {
    return run(&Quen50FiscalPrinter::userMemoryOperation, std::move(values));
  }
  int script(std::vector<Utils::Property*> values) { return run(&Quen50FiscalPrinter::callScript, std::move(values)); }
  static Utils::Property* integer(int id, uint32_t value) { return new Utils::IntegerProperty(id, value); }
  static Utils::Property* text(int id, const std::wstring& value) { return new Utils::StringProperty(id, value); }
  static Utils::Property* bytes(int id, std::vector<uint8_t> value) {
    return new Utils::ArrayProperty(id, Utils::CmdBuf(value));
  }
  static Utils::Property* op(uint32_t operation) { return integer(LIBPLIX_PARAM_USER_MEMORY_OPERATION, operation); }
  static Utils::Property* at(uint32_t address) { return integer(LIBPLIX_PARAM_USER_MEMORY_ADDRESS, address); }

  Utils::Properties out;
};

TEST_F(UserMemoryTest, OperationsSendTheirCommandsAndAnswer) {
  ASSERT_EQ(memory({op(LIBPLIX_UMO_GET_SIZE)}), 0);
  EXPECT_EQ(out.get(LIBPLIX_PARAM_COUNT)->asInteger(), 256u);
  // The data holds ';' and '~', the separator and escape characters of the link, so the read below
  // also proves that they survive the trip.
  ASSERT_EQ(memory({op(LIBPLIX_UMO_WRITE_DATA), at(16), bytes(LIBPLIX_PARAM_USER_MEMORY_DATA, {1, ';', '~', 4})}), 0);
  ASSERT_EQ(memory({op(LIBPLIX_UMO_READ_DATA), at(16), integer(LIBPLIX_PARAM_COUNT, 8)}), 0);
  // Eight bytes are read from address 16 but four were written there, so the rest shows the zeros
  // the model's memory held.
  EXPECT_EQ(hex(out.get(LIBPLIX_PARAM_USER_MEMORY_DATA)->asArray()), "01 3B 7E 04 00 00 00 00");
  EXPECT_EQ(out.get(LIBPLIX_PARAM_USER_MEMORY_DATA)->subType(), 0);
  ASSERT_EQ(memory({op(LIBPLIX_UMO_WRITE_STRING), at(40), text(LIBPLIX_PARAM_USER_MEMORY_STRING, L"Склад")}), 0);
  ASSERT_EQ(memory({op(LIBPLIX_UMO_READ_STRING), at(40)}), 0);
  EXPECT_EQ(out.get(LIBPLIX_PARAM_USER_MEMORY_STRING)->asString(), L"Склад");
  ASSERT_EQ(memory({op(LIBPLIX_UMO_COMMIT)}), 0);
  EXPECT_EQ(model.state().userMemory.commits, 1);
  // One command for each operation, in the order they were run: size QA, write data QC, read data
  // QB, write string QF, read string QE, commit QD.
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"QA", "QC", "QB", "QF", "QE", "QD"}));
  const auto sent = layer.commands(kFiscal);
  // The size query carries no fields. Index 2 is the data read, whose address and count travel as
  // decimal text in that order.
  EXPECT_TRUE(sent[0].fields.empty());
  EXPECT_EQ(sent[2].text(0), "16");
  EXPECT_EQ(sent[2].text(1), "8");
}

TEST_F(UserMemoryTest, MissingParametersInTheirOrderAndUnknownOperations) {
  // `missing` is the parameter the error must name; 0 means that only the code is checked. The
  // properties in `values` have no owner until the loop below puts them into a list.
  struct Case {
    std::vector<Utils::Property*> values;
    int error;
    int missing;
  };
  std::vector<Case> cases;
  cases.push_back({{}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, LIBPLIX_PARAM_USER_MEMORY_OPERATION});
  cases.push_back({{op(6)}, LIBPLIX_ERROR_NOT_SUPPORTED, 0});
  // Address and count are both absent here, and the address must be the one reported. The next
  // case supplies the address and so reaches the check of the count.
  cases.push_back({{op(LIBPLIX_UMO_READ_DATA)}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, LIBPLIX_PARAM_USER_MEMORY_ADDRESS});
  cases.push_back({{op(LIBPLIX_UMO_READ_DATA), at(0)}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, LIBPLIX_PARAM_COUNT});
  cases.push_back(
      {{op(LIBPLIX_UMO_WRITE_DATA), at(0)}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, LIBPLIX_PARAM_USER_MEMORY_DATA});
  cases.push_back({{op(LIBPLIX_UMO_READ_STRING)}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, LIBPLIX_PARAM_USER_MEMORY_ADDRESS});
  cases.push_back({{op(LIBPLIX_UMO_WRITE_STRING)}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, LIBPLIX_PARAM_USER_MEMORY_ADDRESS});
  cases.push_back(
      {{op(LIBPLIX_UMO_WRITE_STRING), at(0)}, LIBPLIX_ERROR_NO_REQUIRED_PARAM, LIBPLIX_PARAM_USER_MEMORY_STRING});
  for (Case& c : cases) {
    SCOPED_TRACE(c.missing);
    Utils::Properties in, user;
    for (Utils::Property* v : c.values) in.append(std::unique_ptr<Utils::Property>(v));
    // This calls the operation directly instead of through memory(), because the helper keeps only
    // the code and the description is needed too.
    try {
      device->userMemoryOperation(in, out, user);
      ADD_FAILURE() << "accepted";
    } catch (const Utils::Exception& error) {
      EXPECT_EQ(error.code(), c.error);
      if (c.missing != 0) {
        // The code is the same for every missing parameter, so the description is compared with
        // that of an exception built for the expected one.
        EXPECT_EQ(error.description(), Utils::NoRequiredParamException(c.missing).description());
      }
    }
    in.reset();
  }
  // The refusals above must come before anything is sent. The call after this one does reach the
  // register, so this check has to stay ahead of it.
  EXPECT_TRUE(layer.commands(kFiscal).empty());
  // The register's own refusal of an address past its memory.
  EXPECT_EQ(memory({op(LIBPLIX_UMO_READ_STRING), at(4096)}), LIBPLIX_ERROR_INVALID_USER_MEMORY_INDEX);
}

TEST_F(UserMemoryTest, CallScriptRunsNowWithAtMostFiveResults) {
  // Script 77 answers seven fields, two more than there are result parameters, while script 78
  // succeeds with none.
  model.with([](P5Sim::RegisterState& s) {
    s.scripts.answers["77"] =
        P5Sim::Reply::ok({P5Sim::bytesOf("1"), P5Sim::bytesOf("2"), P5Sim::bytesOf("3"), P5Sim::bytesOf("4"),
                          P5Sim::bytesOf("5"), P5Sim::bytesOf("6"), P5Sim::bytesOf("7")});
    s.scripts.answers["78"] = P5Sim::Reply::ok();
  });
  ASSERT_EQ(script({text(LIBPLIX_PARAM_USER_SCRIPT_ID, L"77")}), 0);
  ASSERT_EQ(out.size(), 5u);
  // Results keep the order of the answer under consecutive identifiers: field "1" comes under
  // RESULT_1 and field "5" under RESULT_1 + 4. Fields "6" and "7" are dropped.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out.values[i]->id(), LIBPLIX_PARAM_USER_SCRIPT_RESULT_1 + i);
    EXPECT_EQ(out.values[i]->subType(), 5);
    EXPECT_EQ(out.values[i]->asArray().asCString(), std::to_string(i + 1));
  }
  out.reset();
  ASSERT_EQ(script({text(LIBPLIX_PARAM_USER_SCRIPT_ID, L"78"), bytes(LIBPLIX_PARAM_USER_SCRIPT_PARAMETER, {9, 8})}), 0);
  EXPECT_TRUE(out.empty());
  // The calls are copied before the two refused runs below, so exactly the runs of 77 and 78 are
  // counted.
  const auto calls = model.state().scripts.calls;
  ASSERT_EQ(calls.size(), 2u);
  // Without a script parameter the command has no second field at all, which is different from an
  // empty one.
  EXPECT_FALSE(calls[0].parameter.has_value());
  EXPECT_EQ(hex(calls[1].parameter.value_or(P5Sim::Bytes{})), "09 08");
  EXPECT_EQ(script({}), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  // A refused script leaves nothing behind.
  EXPECT_NE(script({text(LIBPLIX_PARAM_USER_SCRIPT_ID, L"nope")}), 0);
  EXPECT_TRUE(out.empty());
}

TEST_F(UserMemoryTest, DeferredScriptsWaitForTheDocument) {
  // `list` points to the queue member the script must join. It is null for the defer values where
  // just the success code and the absence of output and commands are checked.
  struct Case {
    uint32_t defer;
    ItemList DocumentItemQueues::*list;
  };
  const Case cases[] = {{LIBPLIX_DEFER_PRE, &DocumentItemQueues::preItems},
                        {LIBPLIX_DEFER_POST, &DocumentItemQueues::postItems},
                        {LIBPLIX_DEFER_OVERLAY, nullptr},
                        {9, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defer);
    // The size is taken before the call so that the check is for growth by one, whatever the queue
    // already holds.
    const size_t before = c.list ? (device->itemQueues().*c.list).size() : 0;
    ASSERT_EQ(script({text(LIBPLIX_PARAM_USER_SCRIPT_ID, L"Скрипт"), bytes(LIBPLIX_PARAM_USER_SCRIPT_PARAMETER, {1}),
                      integer(LIBPLIX_PARAM_DEFER, c.defer)}),
              0);
    if (c.list) {
      ASSERT_EQ((device->itemQueues().*c.list).size(), before + 1);
      // The cast is unchecked: it relies on the script having been appended last, which the size
      // check just above supports.
      const auto& item = static_cast<const Receipt::ItemScript&>(*(device->itemQueues().*c.list).back());
      EXPECT_EQ(item.id(), "Скрипт");
      EXPECT_EQ(hex(item.params()), "01");
    }
  }
  EXPECT_TRUE(out.empty());
  // Deferring only queues the script, so none of the four cases may send a fiscal command.
  EXPECT_TRUE(layer.commands(kFiscal).empty());
}

TEST_F(UserMemoryTest, DataScriptsKeepValuesUnderTheirIds) {
  // The three writes cover a number, a string and raw bytes. The number reads back as "12.5"
  // because its text form drops the trailing zero.
  device->doWriteUserDataWithScript(0x8000, Utils::Number::fromString("12.50"));
  device->doWriteUserDataWithScript(0x8001, std::wstring(L"Тест"));
  device->doWriteUserDataWithScript(0x0102, Utils::CmdBuf(std::vector<uint8_t>{0x00, ';'}));
  EXPECT_EQ(device->doReadUserNumberWithScript(0x8000).toString(), "12.5");
  EXPECT_EQ(device->doReadUserStringWithScript(0x8001), L"Тест");
  const auto calls = model.state().scripts.calls;
  // Three writes run script "1001" and two reads run "1002", so indexes 0 to 2 are the writes and
  // 3 and 4 the reads.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].id, "1001");
  // Identifier 0x0102 goes low byte first as 02 01, then the length 2 as 02 00, then the data 00
  // 3B.
  EXPECT_EQ(hex(calls[2].parameter.value_or(P5Sim::Bytes{})), "02 01 02 00 00 3B");
  EXPECT_EQ(calls[3].id, "1002");
  EXPECT_EQ(hex(calls[3].parameter.value_or(P5Sim::Bytes{})), "00 80 00 00");
  // An answer without the value is the register's fault, never a read past
  // the answer.
  model.with([](P5Sim::RegisterState& s) { s.scripts.answers["1002"] = P5Sim::Reply::ok(); });
  // The canned reply has no fields, so requireFields throws before the first field is touched,
  // whichever type is being read.
  EXPECT_EQ(errorOf([&] { device->doReadUserStringWithScript(1); }), 5);
  EXPECT_EQ(errorOf([&] { device->doReadUserNumberWithScript(1); }), 5);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
