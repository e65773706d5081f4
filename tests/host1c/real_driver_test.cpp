// The add-in library over the tree's own driver library, with the simulated
// register on a local TCP port standing for the cash register.
#include "tests/host1c/real_driver_fixture.h"

namespace Host1C {
namespace {

// Uses the plain fixture, which opens no device, so the description and the settings form are
// requested before any setting is made.
TEST_F(RealDriver, DescribesTheDriverShowsItsDefaultsAndConnectsTheRegister) {
  std::string description = call(1, L"[\"\"]", 1)[1].asString();
  EXPECT_NE(description.find("MainDriverInstalled=\"true\""), std::string::npos) << description;
  // Searches for the attribute with an empty value; not finding it means the version was filled
  // in.
  EXPECT_EQ(description.find("DriverVersion=\"\""), std::string::npos) << description;
  std::string form = call(3, L"[\"\"]", 1)[1].asString();
  EXPECT_NE(form.find("Name=\"Model\""), std::string::npos);
  EXPECT_NE(form.find("ChoiceList"), std::string::npos);

  for (const wchar_t* setting : {L"[\"Port\", \"2\"]", L"[\"IPAddress\", \"127.0.0.1\"]", L"[\"Model\", \"500\"]"})
    EXPECT_TRUE(call(4, setting, 2)[0].asBool());
  // The port is passed as a bare JSON number, unlike the quoted settings above, and is known only
  // at run time because the server was started on port 0.
  EXPECT_TRUE(call(4, L"[\"IPPort\", " + std::to_wstring(port) + L"]", 2)[0].asBool());

  Json::Value open = call(5, L"[\"\"]", 1);
  // Read straight after Open, before another call can replace the last error. It is examined only
  // if Open failed.
  Json::Value error = call(2, L"[\"\"]", 1);
  if (open[0].asBool()) {
    EXPECT_EQ(open[1].asString(), "QUEN_KKT_1C_V10_X#0");
    EXPECT_TRUE(call(6, L"[\"QUEN_KKT_1C_V10_X#0\"]", 1)[0].asBool()) << call(2, L"[\"\"]", 1)[1].asString();
  } else {
    // A query the driver cannot answer yet ends Open with the driver's own
    // code, never the component's 999.
    EXPECT_NE(error[0].asInt(), 999) << error[1].asString();
    EXPECT_NE(error[0].asInt(), 0);
  }
  Json::Value test = call(7, L"[\"\", \"\"]", 2);
  std::string described = test[1].asString();
  // On success the text must contain the version label. Otherwise it must begin with a bracket:
  // rfind with position 0 can match only at the very start, so a bracket further on does not
  // count.
  if (test[0].asBool())
    EXPECT_NE(described.find("версия: "), std::string::npos) << described;
  else
    EXPECT_EQ(described.rfind("[", 0), 0u) << described;
}

}  // namespace
}  // namespace Host1C

namespace Host1C {
namespace {

TEST_F(CashiersDay, PrintsATextDocumentWithLinesAndABarcode) {
  auto printout = [this] {
    std::vector<std::string> lines;
    for (const P5Sim::Bytes& line : model.state().print.printout) lines.emplace_back(line.begin(), line.end());
    return lines;
  };
  // Returns lines.size() when the text is not found. If the first line is missing, the search for
  // the last one starts at the end and returns the same value, so the single ASSERT_LT below
  // catches either line missing.
  auto position = [](const std::vector<std::string>& lines, size_t from, const std::string& text) {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
  };
  // Lines already on the printout are left out of the search, so only what this document prints
  // can match.
  const size_t before = printout().size();
  Json::Value printed = run(16,
                            L", \"<Document><Positions><TextString Text='FIRST LINE'/>"
                            L"<Barcode Type='QR' ValueBase64='aHR0cHM6Ly9leGFtcGxlLnJ1'/>"
                            L"<TextString Text='LAST LINE'/></Positions></Document>\"",
                            2);
  ASSERT_TRUE(printed[0].asBool()) << lastError();
  std::vector<std::string> lines = printout();
  size_t first = position(lines, before, "FIRST LINE");
  // Starting from the first line's index also proves the order of the two texts.
  size_t last = position(lines, first, "LAST LINE");
  ASSERT_LT(last, lines.size());
  // With the first text at index 4, the last at 5 would mean nothing was printed between them; 6
  // or more passes.
  EXPECT_GT(last, first + 1);  // the barcode between them

  // A barcode type outside the table: none of the document reaches the register.
  EXPECT_FALSE(run(16,
                   L", \"<Document><Positions><TextString Text='NOT PRINTED'/>"
                   L"<Barcode Type='PDF417' ValueBase64='MTIz'/></Positions></Document>\"",
                   2)[0]
                   .asBool());
  EXPECT_EQ(call(2, L"[\"\"]", 1)[0].asInt(), 157);
  // The text line stands before the rejected barcode in the package, so an unchanged count shows
  // that the refusal came before printing began, not midway through it.
  EXPECT_EQ(printout().size(), lines.size());
}

// Follows one shift from closed to open and back, comparing what the add-in reports with the
// simulated register's own state. The steps depend on their order: the reports need the open
// shift, the reprint needs a stored document, and the registration steps come after closing. In
// the add-in's answers ShiftState is "1" while the shift is closed and "2" while it is open.
TEST_F(CashiersDay, OpensReportsAndClosesTheShiftThroughTheAddIn) {
  const std::wstring input =
      L", \"<InputParameters><Parameters CashierName='Иванова' CashierINN='500100732259'/>"
      L"</InputParameters>\"";
  Json::Value status = run(19, L", \"\", \"\"", 3);
  ASSERT_TRUE(status[0].asBool()) << lastError();
  EXPECT_EQ(attribute(status[3].asString(), "Parameters", "ShiftState"), "1");
  EXPECT_EQ(attribute(status[3].asString(), "Parameters", "ShiftNumber"),
            std::to_string(model.state().fiscalStorage.shift.number));
  Json::Value width = run(22, L", 0", 2);
  ASSERT_TRUE(width[0].asBool()) << lastError();
  EXPECT_GT(width[2].asInt(), 0);
  EXPECT_TRUE(run(21, L"", 1)[0].asBool()) << lastError();

  // The calls above run even without these tasks, so they are checked first; the rest is skipped
  // rather than failed when either task is missing.
  if (!catalogueHas("openShift") || !catalogueHas("getRegistrationInfo"))
    GTEST_SKIP() << "the driver's catalogue has no shift or registration tasks yet";

  Json::Value opened = run(12, input + L", \"\"", 3);
  ASSERT_TRUE(opened[0].asBool()) << lastError();
  // A snapshot held by value: it does not follow the register, so it is taken again after the
  // shift is closed.
  P5Sim::RegisterState state = model.state();
  EXPECT_TRUE(state.fiscalStorage.shift.open);
  EXPECT_EQ(attribute(opened[3].asString(), "Parameters", "ShiftNumber"),
            std::to_string(state.fiscalStorage.shift.number));
  EXPECT_EQ(attribute(opened[3].asString(), "Parameters", "ShiftState"), "2");

  EXPECT_TRUE(run(18, input, 2)[0].asBool()) << lastError();
  // Asks again to show that the report just made left the shift open.
  status = run(19, L", \"\", \"\"", 3);
  EXPECT_EQ(attribute(status[3].asString(), "Parameters", "ShiftState"), "2");

  Json::Value settlements = run(20, input + L", \"\"", 3);
  ASSERT_TRUE(settlements[0].asBool()) << lastError();
  EXPECT_EQ(attribute(settlements[3].asString(), "Parameters", "ShiftState"), "2");
  EXPECT_NE(attribute(settlements[3].asString(), "CountersOperationType4", "Parameters"), "<not xml>");
  EXPECT_EQ(model.state().fiscalStorage.documents.back().type, 21);

  // The number comes from the storage itself, so the request names a document that exists whatever
  // was stored earlier.
  uint32_t last = model.state().fiscalStorage.status.lastDocumentNumber;
  EXPECT_TRUE(run(23, L", " + std::to_wstring(last), 2)[0].asBool()) << lastError();

  Json::Value closed = run(13, input + L", \"\"", 3);
  ASSERT_TRUE(closed[0].asBool()) << lastError();
  state = model.state();
  EXPECT_FALSE(state.fiscalStorage.shift.open);
  EXPECT_EQ(state.fiscalStorage.documents.back().type, 5);  // the shift-closing report
  // The shift number outlives the closing, so the closed shift can still be matched by it.
  EXPECT_EQ(attribute(closed[3].asString(), "Parameters", "ShiftNumber"),
            std::to_string(state.fiscalStorage.shift.number));
  EXPECT_EQ(attribute(closed[3].asString(), "Parameters", "ShiftState"), "1");
  EXPECT_NE(attribute(closed[3].asString(), "Parameters", "DocumentsCounter"), "<none>");

  // The registration's work-mode extension, which the registration table reads.
  model.with([](P5Sim::RegisterState& s) { s.fiscalStorage.setParameter(1, 1290, {0, 0, 0, 0}); });
  Json::Value table = run(10, L", \"\"", 2);
  ASSERT_TRUE(table[0].asBool()) << lastError();
  const std::string xml = table[2].asString();
  auto text = [](const P5Sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  // The expected values are taken from the register's state instead of being written out, so the
  // test holds for whatever identity the simulator has. The snapshot dates from the closing, and
  // nothing since then changes these four fields.
  EXPECT_EQ(attribute(xml, "Parameters", "KKTSerialNumber"), text(state.identity.serialNumber));
  EXPECT_EQ(attribute(xml, "Parameters", "FNSerialNumber"), state.fiscalStorage.status.serial);
  EXPECT_EQ(attribute(xml, "Parameters", "KKTNumber"), text(state.registration.registrationNumber));
  EXPECT_EQ(attribute(xml, "Parameters", "INN"), text(state.registration.userVatin));

  // 1C's fiscalisation table carries no format version, which the driver's
  // re-registration asks for: its refusal reaches 1C in its own words.
  Json::Value change = run(11,
                           L", 2, \"<ParametersFiscal RegistrationReasonCode='4' CompanyName='ООО Тест' "
                           L"INN='770000000001' TaxationSystems='0' KKTNumber='0000000001012345'/>\"",
                           3);
  // Either outcome is accepted, but each must be complete: a refusal has to carry code 501 and
  // name the absent field, and a success has to leave a document of type 11 as the newest in the
  // storage.
  if (!change[0].asBool()) {
    Json::Value error = call(2, L"[\"\"]", 1);
    EXPECT_EQ(error[0].asInt(), 501);
    EXPECT_NE(error[1].asString().find("device.ffdVersion"), std::string::npos) << error[1].asString();
  } else {
    EXPECT_EQ(model.state().fiscalStorage.documents.back().type, 11);  // the re-registration report
  }

  // Reached after a refused operation too, so it also shows that the refusal leaves the device
  // open and its id valid.
  EXPECT_TRUE(call(6, L"[\"" + id + L"\"]", 1)[0].asBool()) << lastError();
}

}  // namespace
}  // namespace Host1C
