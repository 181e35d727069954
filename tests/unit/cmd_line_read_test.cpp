#include <gtest/gtest.h>

#include "frontend/cmd_line_read.h"
#include "frontend/help.h"
#include "frontend/start_up.h"
#include "memory_platform.h"
#include "text/text.h"

namespace korvo::testing {
namespace {

TEST(RecogniseCommand, OperationNameAndBracketArgument) {
  struct Case {
    const wchar_t* command;
    const wchar_t* operation;
    const wchar_t* argument;
  };
  const Case cases[] = {
      {L"/del a", L"/DEL", L""},
      {L"  /mkdir C:\\A", L"/MKDIR", L""},
      {L" /del C:\\B.txt", L"/DEL", L""},
      {L"/delete x", L"/DEL", L""},
      // A later-tested word inside the argument overwrites the result.
      {L"/del c:/docs/finfo.txt", L"/DEL C", L""},
      {L"/move a=b/del", L"/MOVE", L""},
      {L"/attr [+rh] x", L"/ATTR", L"+RH"},
      {L"/attr [+r C:\\x", L"/ATTR", L""},
      {L"/attr [ +r ] C:\\x", L"/ATTR", L" +R "},
      {L"/attr ]x[ y", L"/ATTR", L""},
      {L"/reg [] HKCU\\x", L"/REG", L""},
      {L"/nothing here", L"", L""},
      {L"x/Finfo a } b", L"X/FINFO", L""},
      {L"/LNK destination=desktop", L"/LNK", L""},
  };
  for (const auto& c : cases) {
    const auto words = RecogniseCommand(c.command);
    EXPECT_EQ(words.operation, c.operation) << c.command;
    EXPECT_EQ(words.argument, c.argument) << c.command;
  }
}

// A /del's call as the double records it: /del always forces.
Call Forced(const std::wstring& path) { return {L"DeleteFile", path, {}, 0, true}; }

class Splitter : public ::testing::Test {
 protected:
  /// The delete calls made, in order.
  std::vector<Call> Deletes() const { return platform.CallsOf(L"DeleteFile"); }
  MemoryPlatform platform;
};

TEST_F(Splitter, RunsEachPieceUntilAnEmptyOneOrOneWithoutSlash) {
  struct Case {
    const wchar_t* line;
    std::vector<Call> deletes;
  };
  const Case cases[] = {
      {L"/del a###/del b", {Forced(L"a"), Forced(L"b")}},
      {L"/del a###", {Forced(L"a")}},
      {L"/del a######/del b", {Forced(L"a")}},
      {L"x###/del a", {}},
      {L"      ", {}},
      {L"/del a ### /del b", {Forced(L"a"), Forced(L"b")}},
      {L"###/del a", {}},
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    CmdLineRead(fresh, c.line);
    EXPECT_EQ(fresh.CallsOf(L"DeleteFile"), c.deletes) << c.line;
  }
}

TEST_F(Splitter, AFailingCommandDoesNotStopTheNext) {
  platform.AddFile(L"b");
  CmdLineRead(platform, L"/del missing###/del b");
  EXPECT_EQ(Deletes(), (std::vector<Call>{Forced(L"missing"), Forced(L"b")}));
  EXPECT_FALSE(platform.HasFile(L"b"));
  ASSERT_EQ(platform.traces.size(), 1u);
  EXPECT_EQ(platform.traces[0], L"/del missing: DeleteFile(missing): file not found");
}

// The debugger's line shows a command or a subject of up to 1,024 characters whole, a
// longer one by its first 1,024 and "...".
TEST_F(Splitter, TheDebuggersLineShowsLongTextsByTheirStart) {
  const auto head = [](const std::wstring& text) { return text.size() <= 1024 ? text : text.substr(0, 1024) + L"..."; };
  // Alone and before another piece: a long piece is let go of once read, the line's last one too.
  for (const wchar_t* after : {L"", L"###/del x"}) {
    for (const std::size_t nameLength : {1019u, 1020u, 1024u, 1025u}) {
      MemoryPlatform fresh;
      const std::wstring name(nameLength, L'n');
      const std::wstring command = L"/del " + name;
      CmdLineRead(fresh, command + after);
      ASSERT_EQ(fresh.traces.size(), *after ? 2u : 1u) << nameLength;
      EXPECT_EQ(fresh.traces[0], head(command) + L": DeleteFile(" + head(name) + L"): file not found") << nameLength;
      EXPECT_EQ(fresh.traces[0].find(L"..."), nameLength < 1020 ? std::wstring::npos : 1024u) << nameLength;
    }
  }
}

TEST_F(Splitter, EveryCommandGetsItsOwnFileSystemObject) {
  CmdLineRead(platform, L"/nothing###/DEL C x###/del a");
  EXPECT_EQ(platform.fileSystemsCreated, 3);
  EXPECT_EQ(platform.fileSystemsReleased, 3);
}

TEST_F(Splitter, AFailureInObjectCreationIsContained) {
  platform.Fail(L"CreateFileSystem");
  CmdLineRead(platform, L"/del a###/del b");
  EXPECT_EQ(platform.CallsOf(L"CreateFileSystem").size(), 2u);
  EXPECT_TRUE(Deletes().empty());
}

TEST_F(Splitter, ManyCommandsRunInOrder) {
  std::wstring line;
  for (int i = 0; i < 5000; ++i) line += L"/del f" + std::to_wstring(i) + L"###";
  CmdLineRead(platform, line);
  const auto deletes = Deletes();
  ASSERT_EQ(deletes.size(), 5000u);
  EXPECT_EQ(deletes.back(), Forced(L"f4999"));
}

TEST(StartUp, EmptyTextEndsAtOnce) {
  MemoryPlatform platform;
  StartUp(platform);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(platform.CallsOf(L"CreateFileSystem").empty());
}

TEST(StartUp, HelpAnywhereShowsTheBoxAndRunsNothing) {
  MemoryPlatform platform;
  platform.commandLine = L"/del a###/url destination=desktop; name=x; path=http://h/p/?q=1";
  StartUp(platform);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].first, HelpText());
  EXPECT_EQ(platform.messages[0].second, L"KORVO - параметры командной строки");
  EXPECT_TRUE(platform.CallsOf(L"CreateFileSystem").empty());
}

TEST(StartUp, BlanksOnlyRunNothing) {
  MemoryPlatform platform;
  platform.commandLine = L"   ";
  StartUp(platform);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(platform.CallsOf(L"CreateFileSystem").empty());
}

TEST(Help, TwentyLinesJoinedByCrLfWithoutAFinalBreak) {
  const std::wstring help = HelpText();
  const auto lines = text::Split(help, L"\r\n");
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], L"[Вызов справки по командной строке]");
  EXPECT_EQ(lines[9], L"/move source } destination");
  EXPECT_EQ(lines[14], L" hotkey=hotkey; icon=source icon; workdir=working directory;");
  EXPECT_EQ(lines[15], L" folder=shortcut folder; winstyle=window style; description=description");
  EXPECT_EQ(lines[19], L"/reg [operation] key; value; type");
  EXPECT_NE(help.back(), L'\n');
}

}  // namespace
}  // namespace korvo::testing
