/*
 * Checks the selection rules on entries built in memory, with no server or files. The entry helper
 * fills in a fitting Windows 386 installer, so a case names only what differs from it. The tables
 * are compared row by row, and the failing link, case or name is printed with the result.
 */
#include "nox/noxu/logic/selection.h"

#include <gtest/gtest.h>

namespace Nox::Noxu::Logic {
namespace {

using OtaClient::OtaInstance;
using OtaClient::SupportedPlatform;

// The defaults match kInstalled below, so an entry with a newer version and an .exe link is
// selected unless a case changes something else.
OtaInstance entry(std::string package, std::string version, std::string link,
                  std::vector<SupportedPlatform> platforms = {{{"windows"}, 0, {"386"}}}, std::string type = "") {
  OtaInstance made;
  made.PackageName = std::move(package);
  made.VersionName = std::move(version);
  made.meta.media.MediaLink = std::move(link);
  made.meta.media.Size = 10;
  made.meta.media.Md5Hash = "abc";
  made.meta.media.SupportedPlatforms = std::move(platforms);
  made.meta.Type = std::move(type);
  return made;
}

// The 1.4.2 here is the boundary for the version cases: 1.4.1 and 1.4.2 are refused, 1.5.0 is
// taken.
const ProductInfo kInstalled{"windows", "386", "1.4.2"};

TEST(Selection, KeysAndFormats) {
  EXPECT_EQ(generateKey(entry("noxa agent", "1", "https://h/a.exe",
                              {{{"windows", "linux"}, 0, {"amd64", "386"}}, {{"windows"}, 0, {"386"}}})),
            "noxa agent|[linux windows][windows]|[386 amd64][386]|exe");
  // With no platforms and an unrecognised ending only the package name and the three separators
  // remain.
  EXPECT_EQ(generateKey(entry("p", "1", "https://h/a.msi", {})), "p|||");
  struct Case {
    const char* link;
    const char* format;
  };
  const Case kCases[] = {{"https://h/a.exe", "exe"}, {"https://h/a.deb", "deb"}, {"https://h/a.rpm", "rpm"},
                         {"https://h/a.msi", ""},    {"https://h/a.EXE", ""},    {"", ""}};
  for (const auto& c : kCases) EXPECT_EQ(packageFormat(c.link), c.format) << c.link;
}

TEST(Selection, NewestPerKeyOnly) {
  // 1.10.0 must beat 1.2.0 by number; compared as text it would lose, since "1" sorts before "2".
  const auto filtered = filterUpdates(
      {entry("noxa agent", "1.2.0", "https://h/old.exe"), entry("noxa agent", "1.10.0", "https://h/new.exe"),
       entry("noxa agent", "1.10.0", "https://h/same.exe"), entry("noxu service", "0.2.4", "https://h/u.exe")});
  ASSERT_EQ(filtered.size(), 2u);
  for (const auto& kept : filtered) {
    if (kept.PackageName == "noxa agent") {
      EXPECT_EQ(kept.meta.media.MediaLink, "https://h/new.exe");  // the earlier of two equals stays
    }
  }
}

TEST(Selection, ProductSystemFormatAndVersionMustAllFit) {
  struct Case {
    const char* what;
    OtaInstance offered;
    bool selected;
  };
  auto capitalW = entry("noxa agent", "1.5.0", "https://h/a.exe", {{{"Windows"}, 0, {"386"}}});
  // The media record has no platforms here, so the entry's own list, set on the next line, has to
  // be used.
  auto fallback = entry("noxa agent", "1.5.0", "https://h/a.exe", {});
  fallback.meta.SupportedPlatforms = {{{"windows"}, 0, {"386"}}};
  // The other product is offered as 9.0, so its version cannot be the reason for the refusal. The
  // "by type" package name lacks "noxa" and is accepted through Type alone.
  const Case kCases[] = {
      {"newer", entry("noxa agent", "1.5.0", "https://h/a.exe"), true},
      {"equal", entry("noxa agent", "1.4.2", "https://h/a.exe"), false},
      {"older", entry("noxa agent", "1.4.1", "https://h/a.exe"), false},
      {"msi", entry("noxa agent", "1.5.0", "https://h/a.msi"), false},
      {"capital W", capitalW, false},
      {"amd64", entry("noxa agent", "1.5.0", "https://h/a.exe", {{{"windows"}, 0, {"amd64"}}}), false},
      {"other product", entry("noxu service", "9.0", "https://h/a.exe"), false},
      {"by type", entry("agent", "1.5.0", "https://h/a.exe", {{{"windows"}, 0, {"386"}}}, "noxa"), true},
      {"meta platforms", fallback, true},
      {"no platforms", entry("noxa agent", "1.5.0", "https://h/a.exe", {}), false},
  };
  for (const auto& c : kCases) {
    const auto selected = findInstanceByProduct(c.offered, "noxa", kInstalled, "exe");
    EXPECT_EQ(selected.has_value(), c.selected) << c.what;
  }
  // The table checks only whether something was selected; this checks that the link, size and
  // digest are carried over into the result.
  const auto chosen = findInstanceByProduct(entry("noxa agent", "1.5.0", "https://h/a.exe"), "noxa", kInstalled, "exe");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->Package, "noxa agent");
  EXPECT_EQ(chosen->VersionName, "1.5.0");
  EXPECT_EQ(chosen->Meta.URL, "https://h/a.exe");
  EXPECT_EQ(chosen->Meta.Size, 10);
  EXPECT_EQ(chosen->Meta.Md5, "abc");
  // A missing agent is "0.0.0.0": anything offered is newer.
  EXPECT_TRUE(findInstanceByProduct(entry("noxa agent", "0.0.1", "https://h/a.exe"), "noxa",
                                    ProductInfo{"windows", "386", "0.0.0.0"}, "exe"));
}

TEST(Selection, InstallerNames) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // The name with a zero byte is given its length, 7, because a plain literal would end at that
  // byte and leave the acceptable name "a". "...exe" is accepted because only the exact names "."
  // and ".." are refused.
  const Case kCases[] = {
      {"noxa-setup.exe", true},
      {"NOX Agent 1.5.exe", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a\\b.exe", false},
      {"c:x.exe", false},
      {"a\"b.exe", false},
      {"50%.exe", false},
      {"a^b.exe", false},
      {"a&b.exe", false},
      {"a|b.exe", false},
      {"a<b.exe", false},
      {"a>b.exe", false},
      {"a/b.exe", false},
      {"a\nb.exe", false},
      {std::string("a\0b.exe", 7), false},
      {"a\x7f.exe", false},
      {"...exe", true},
  };
  for (const auto& c : kCases) EXPECT_EQ(installerNameAccepted(c.name), c.accepted) << c.name;
}

}  // namespace
}  // namespace Nox::Noxu::Logic
