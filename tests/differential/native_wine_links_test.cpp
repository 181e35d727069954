// One /lnk line with every key, run by the Linux program (its own .lnk writer)
// and by the Windows program under Wine (the shell's link object), both files
// read back with lnkinfo and at their fixed places.
//
// Fields that differ by design and are not compared:
// - the target's file attributes, the drive serial number and the volume item's
//   class byte: the Linux writer cannot ask a C: drive that is not there, the shell
//   fills them from what it finds;
// - the item list's sizes and the string counts: Wine adds long-name extension
//   blocks to each item and counts a terminating NUL in every string;
// - the run-as flag and the property store: Wine's link object stores neither
//   (SetFlags and IPropertyStore are stubs); checked in the second test, which skips
//   with that reason where the Windows program's file lacks them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "../support/link_bytes.h"
#include "../support/lnkinfo.h"
#include "program.h"

namespace korvo::testing {
namespace {

using e2e::Env;
using e2e::Program;

constexpr std::uint32_t kRunAsUser = 0x2000;
const std::string kPropertyStoreSignature("\x09\x00\x00\xA0", 4);

struct Written {
  std::map<std::string, std::string> fields;  // lnkinfo's
  std::string bytes;
};

class LinksOfBothPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Program* program : {&native, &wine}) {
      if (const auto why = program->Unavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    if (const auto why = LnkinfoUnavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  // Split at blanks by the runner, so no key's value carries a quote mark (Wine would
  // escape it on the way in).
  static Written Write(const Program& program) {
    program.MakeFolder("links");
    const auto result = program.Run("/lnk destination=" + program.Path("links") +
                                    "; name=every; path=C:\\Tools\\ed.exe; arguments=--portable -x --lang=ru; "
                                    "runas=yes; appid=Korvo.Editor; workdir=C:\\Tools; description=The editor; "
                                    "icon=C:\\Tools\\ed.exe,2; hotkey=CTRL+ALT+E; winstyle=max");
    EXPECT_EQ(result.exitStatus, 0);
    const auto file = program.Root() / "links" / "every.lnk";
    return {Lnkinfo(file), ReadAll(file)};
  }

  Program native{Env("KORVO_NATIVE_PROGRAM"), false};
  Program wine{Env("KORVO_WINE_PROGRAM"), true};
};

TEST_F(LinksOfBothPrograms, EveryKeyReadsBackTheSameFromBoth) {
  const Written mine = Write(native);
  const Written shells = Write(wine);
  ASSERT_FALSE(mine.fields.empty()) << "lnkinfo cannot read the Linux program's link";
  ASSERT_FALSE(shells.fields.empty()) << "lnkinfo cannot read the Windows program's link";
  for (const char* field :
       {"Local path", "Description", "Working directory", "Command line arguments", "Icon location", "Icon index"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(mine.fields.at(field), shells.fields.at(field));
  }
  EXPECT_EQ(mine.fields.at("Command line arguments"), "--portable -x --lang=ru");
  ASSERT_GE(mine.bytes.size(), 0x4Cu);
  ASSERT_GE(shells.bytes.size(), 0x4Cu);
  // lnkinfo of this age misreads these two; their places in the header are fixed.
  EXPECT_EQ(U32(mine.bytes, 0x3C), 3u);
  EXPECT_EQ(U32(shells.bytes, 0x3C), 3u);
  EXPECT_EQ(U32(mine.bytes, 0x40) & 0xFFFF, 0x0645u);
  EXPECT_EQ(U32(shells.bytes, 0x40) & 0xFFFF, 0x0645u);
  // The same parts present (target items, location, strings, Unicode), run-as aside.
  EXPECT_EQ(U32(mine.bytes, 0x14) & ~kRunAsUser, U32(shells.bytes, 0x14) & ~kRunAsUser);
  EXPECT_NE(U32(mine.bytes, 0x14) & kRunAsUser, 0u);
  EXPECT_NE(mine.bytes.find(kPropertyStoreSignature), std::string::npos);
}

TEST_F(LinksOfBothPrograms, RunAsFlagAndIdAreInBothFiles) {
  const Written mine = Write(native);
  const Written shells = Write(wine);
  ASSERT_GE(shells.bytes.size(), 0x4Cu);
  const bool flag = (U32(shells.bytes, 0x14) & kRunAsUser) != 0;
  const bool store = shells.bytes.find(kPropertyStoreSignature) != std::string::npos;
  if (!flag && !store) {
    GTEST_SKIP() << "Wine's link object stores neither the run-as flag (IShellLinkDataList::SetFlags is a stub) "
                    "nor a property store (IPropertyStore::SetValue and Commit are stubs); the Linux writer's "
                    "bytes are checked against the format by its own tests";
  }
  EXPECT_TRUE(flag);
  EXPECT_TRUE(store);
  // The ID as UTF-16 with its terminator, in both.
  const std::string id("K\0o\0r\0v\0o\0.\0E\0d\0i\0t\0o\0r\0\0\0", 26);
  EXPECT_NE(mine.bytes.find(id), std::string::npos);
  EXPECT_NE(shells.bytes.find(id), std::string::npos);
}

// The shipping i686 program (KORVO_WINE32_PROGRAM, through KORVO_WINE32_RUN) writes its link
// through the 32-bit shell, with the 32-bit layout of every structure it hands over: every
// field lnkinfo reads, and the header, as the x86_64 program's link has them.
TEST_F(LinksOfBothPrograms, TheShippingProgramWritesTheX64ProgramsLink) {
  if (Env("KORVO_WINE32_RUN").empty()) GTEST_SKIP() << "KORVO_WINE32_RUN is not set (the mingw-x86 suite sets it)";
  const Program shipping{Env("KORVO_WINE32_PROGRAM"), true, Env("KORVO_WINE32_RUN")};
  if (const auto why = shipping.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  const Written x64 = Write(wine);
  const Written i686 = Write(shipping);
  ASSERT_FALSE(x64.fields.empty()) << "lnkinfo cannot read the x86_64 program's link";
  ASSERT_FALSE(i686.fields.empty()) << "lnkinfo cannot read the i686 program's link";
  EXPECT_EQ(i686.fields, x64.fields);
  EXPECT_EQ(i686.fields.at("Command line arguments"), "--portable -x --lang=ru");
  ASSERT_GE(i686.bytes.size(), 0x4Cu);
  ASSERT_GE(x64.bytes.size(), 0x4Cu);
  EXPECT_EQ(i686.bytes.substr(0, 0x4C), x64.bytes.substr(0, 0x4C)) << "the header";
  EXPECT_EQ(i686.bytes.size(), x64.bytes.size());
}

}  // namespace
}  // namespace korvo::testing
