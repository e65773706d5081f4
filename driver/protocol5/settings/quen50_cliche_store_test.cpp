/*
 * Checks how the register's cliché is read as markup lines, changed through pending lines and
 * written back. A test puts text into the model, starts a device, sets pending lines and saves,
 * then compares the model's stored text and its write counter. Saving returns true only when
 * something was written, and the pending lines are used up whatever the result.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class ClicheStoreTest : public Rig {
 protected:
  void startWith(const std::string& deviceText) {
    model.with([&](P5Sim::RegisterState& s) { s.cliche.text = P5Sim::bytesOf(deviceText); });
    start(kSomeRealModel);
  }
  std::string stored() const {
    const P5Sim::Bytes text = model.state().cliche.text;
    return std::string(text.begin(), text.end());
  }
  // The counter runs on across restarts of the device, so tests compare it with a value taken
  // beforehand.
  int writes() const { return model.state().cliche.writes; }
};

TEST_F(ClicheStoreTest, LoadReadsMarkupLinesAndTheRawText) {
  startWith("");
  // An empty cliché gives one empty line, not an empty list.
  EXPECT_EQ(device->loadCliche(), (std::vector<std::wstring>{L""}));
  model.with([](P5Sim::RegisterState& s) { s.cliche.text = P5Sim::bytesOf("\\acShop\\z\\nTel\\s.05"); });
  std::wstring raw;
  // The markup is expanded in the lines, so "\s.05" becomes five dots, while the raw text keeps it
  // as the register sent it.
  EXPECT_EQ(device->loadCliche(&raw), (std::vector<std::wstring>{L"⇌Shop", L"Tel....."}));
  EXPECT_EQ(raw, L"\\acShop\\z\\nTel\\s.05");
}

TEST_F(ClicheStoreTest, PendingLinesAreAppliedAndTheEndFollowsTheDevice) {
  struct Case {
    std::string device;
    std::vector<std::pair<int, std::wstring>> pending;
    bool written;
    std::string after;
  };
  // Indexes count from 0. In the first case index 3 stretches two lines to four, and the empty
  // third is sent as a space. The new text ends in "\z" only where the device's own text did:
  // "Shop" has none, so the generated "Shop\z\n" is cut back to "Shop" and compares equal.
  const Case cases[] = {
      // Line 4 over two lines: an empty third line appears.
      {"A\\nB", {{3, L"D"}}, true, "A\\z\\nB\\z\\n \\z\\nD"},
      {"A\\z\\nB\\z", {{1, L"C"}}, true, "A\\z\\nC\\z"},
      // Empty texts on the last lines remove them.
      {"A\\z\\nB\\z\\nC\\z", {{1, L""}, {2, L""}}, true, "A\\z"},
      // A commit that changes nothing sends nothing.
      {"A\\z\\nB\\z", {{1, L"B"}}, false, "A\\z\\nB\\z"},
      {"Shop", {{0, L"Shop"}}, false, "Shop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    startWith(c.device);
    const int before = writes();
    for (const auto& [index, text] : c.pending) device->setPendingClicheLine(index, text);
    EXPECT_EQ(device->saveCliche(), c.written);
    EXPECT_EQ(writes(), before + (c.written ? 1 : 0));
    EXPECT_EQ(stored(), c.after);
    EXPECT_FALSE(device->hasPendingClicheLines());
    EXPECT_FALSE(device->saveCliche());  // nothing pending any more
    device->close();
  }
}

// A cliché the register finds too long is reported as such, and its lines
// are gone: the next commit writes the cliché only when lines are set anew.
TEST_F(ClicheStoreTest, RefusedWriteEmptiesThePendingLines) {
  struct Case {
    uint16_t refusal;
    bool tooLong;
  };
  // Only the length refusal is translated into the "too long" error; the other one reaches the
  // caller under its own code.
  const Case cases[] = {{P5Sim::ResultCode::kInvalidLength, true}, {P5Sim::ResultCode::kInvalidFormat, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    startWith("A\\z");
    const int before = writes();
    model.with([&](P5Sim::RegisterState& s) { s.cliche.writeRefusal = c.refusal; });
    device->setPendingClicheLine(0, std::wstring(200, L'x') + L"y");
    const int error = errorOf([&] { device->saveCliche(); });
    EXPECT_NE(error, 0);
    EXPECT_EQ(error == LIBPLIX_ERROR_CLICHE_TOO_LONG, c.tooLong);
    EXPECT_FALSE(device->hasPendingClicheLines());
    model.with([](P5Sim::RegisterState& s) { s.cliche.writeRefusal.reset(); });
    // The register would accept a write again by now, yet nothing is sent, because the refused
    // lines were dropped.
    EXPECT_FALSE(device->saveCliche());
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(stored(), "A\\z");
    device->setPendingClicheLine(0, std::wstring(200, L'x') + L"y");
    EXPECT_TRUE(device->saveCliche());
    // A repeat count has two digits, so 200 equal characters are split into 99 + 99 + 2. The
    // closing "\z" stays because the stored text had one.
    EXPECT_EQ(stored(), "\\sx99\\sx99\\sx02y\\z");
    device->close();
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
