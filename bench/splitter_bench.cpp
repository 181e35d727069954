// Splitter throughput: the text rules and the executor's dispatch, with a
// platform that does nothing, so only korvo's own per-command cost is timed.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/cmd_line_read.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

class NullFileSystem : public korvo::FileSystem {
 public:
  korvo::EntryKind KindOf(const std::wstring&) override { return korvo::EntryKind::kFolder; }
  bool FolderExists(const std::wstring&) override { return true; }
  bool FindFolder(const std::wstring&) override { return true; }
  void DeleteFile(const std::wstring&, bool) override {}
  void DeleteFolder(const std::wstring&, bool) override {}
  void MoveFile(const std::wstring&, const std::wstring&) override {}
  void ReplaceFile(const std::wstring&, const std::wstring&) override {}
  std::unique_ptr<korvo::Item> GetFile(const std::wstring&) override { return nullptr; }
  std::unique_ptr<korvo::Folder> GetFolder(const std::wstring&) override { return nullptr; }
  std::wstring GetFileVersion(const std::wstring&) override { return {}; }
  std::unique_ptr<korvo::TextStream> OpenTextFile(const std::wstring&, korvo::OpenMode, bool) override {
    return nullptr;
  }
  // Every level exists: a /mkdir is pure command handling.
  korvo::FoldersMade MakeFolders(const std::wstring&) override { return {}; }
  std::optional<std::int32_t> GetAttributes(const std::wstring&) override { return 0x20; }
  korvo::Outcome SetAttributes(const std::wstring&, std::int32_t) override { return {}; }
  korvo::Outcome CreateFolder(const std::wstring&) override { return {}; }
  bool PlainFileExists(const std::wstring&) override { return false; }
};

class NullSystem : public korvo::System {
 public:
  std::wstring CommandLineText() override { return {}; }
  void ShowMessage(const std::wstring&, const std::wstring&) override {}
  void TraceFailure(const std::wstring&) override { ++failures; }
  long failures = 0;
};

class NullPlatform : public korvo::Platform {
 public:
  std::unique_ptr<korvo::FileSystem> CreateFileSystem() override { return std::make_unique<NullFileSystem>(); }
  std::unique_ptr<korvo::Shell> CreateShell() override { return nullptr; }
  std::unique_ptr<korvo::Registry> CreateRegistry() override { return nullptr; }
  korvo::System& GetSystem() override { return system; }
  korvo::Trace& GetTrace() override { return trace; }
  NullSystem system;
  korvo::Trace trace;
};

std::wstring Line(const std::wstring& command, long count) {
  std::wstring line;
  for (long i = 0; i < count; ++i) line += command + std::to_wstring(i) + L"###";
  return line;
}

void SetCounters(benchmark::State& state, const std::wstring& line, long count) {
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * static_cast<long>(line.size() * sizeof(wchar_t)));
}

void SplitAtSeparators(benchmark::State& state) {
  const std::wstring line = Line(L"/del C:\\Temp\\file", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(korvo::text::Split(line, L"###"));
  SetCounters(state, line, state.range(0));
}
BENCHMARK(SplitAtSeparators)->Arg(1000)->Arg(100000);

void RecogniseOneCommand(benchmark::State& state) {
  const std::wstring command = L"/attr [+RHS] C:\\Program Files\\korvo\\settings.ini";
  for (auto _ : state) benchmark::DoNotOptimize(korvo::RecogniseCommand(command));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecogniseOneCommand);

// The whole front end: split, recognise, dispatch, handler argument rules.
void RunCommandLine(benchmark::State& state, const wchar_t* command) {
  const std::wstring line = Line(command, state.range(0));
  NullPlatform platform;
  for (auto _ : state) korvo::CmdLineRead(platform, line);
  SetCounters(state, line, state.range(0));
}
BENCHMARK_CAPTURE(RunCommandLine, mkdir, L"/mkdir C:\\Temp\\a\\b\\c")->Arg(5000)->Arg(100000);
BENCHMARK_CAPTURE(RunCommandLine, del, L"/del C:\\Temp\\file")->Arg(5000)->Arg(100000);
BENCHMARK_CAPTURE(RunCommandLine, unknown, L"/nothing ")->Arg(5000);

}  // namespace

BENCHMARK_MAIN();
