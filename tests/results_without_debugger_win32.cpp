// Windows, the i686 test programs: GoogleTest's results printed without OutputDebugStringA.
// GoogleTest's printer hands every failure and skip to OutputDebugStringA as well, which
// raises an exception that the system catches itself; under 32-bit Wine run through QEMU
// (cmake/wine32-run) that catch brings the whole test program down, so the first skip
// would end the suite. The printer is wrapped here so that results are only printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace korvo::testing {
namespace {

class ResultsWithoutDebuggerOutput : public ::testing::TestEventListener {
 public:
  explicit ResultsWithoutDebuggerOutput(::testing::TestEventListener* printer) : printer_(printer) {}

  void OnTestProgramStart(const ::testing::UnitTest& test) override { printer_->OnTestProgramStart(test); }
  void OnTestIterationStart(const ::testing::UnitTest& test, int iteration) override {
    printer_->OnTestIterationStart(test, iteration);
  }
  void OnEnvironmentsSetUpStart(const ::testing::UnitTest& test) override { printer_->OnEnvironmentsSetUpStart(test); }
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& test) override { printer_->OnEnvironmentsSetUpEnd(test); }
  void OnTestSuiteStart(const ::testing::TestSuite& suite) override { printer_->OnTestSuiteStart(suite); }
  void OnTestStart(const ::testing::TestInfo& test) override { printer_->OnTestStart(test); }
  // What the wrapped printer writes, less the debugger output.
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (result.type() == ::testing::TestPartResult::kSuccess) return;
    std::printf("%s:%d: %s\n%s\n", result.file_name() != nullptr ? result.file_name() : "unknown file",
                result.line_number(), result.skipped() ? "Skipped" : "Failure", result.message());
    std::fflush(stdout);
  }
  void OnTestEnd(const ::testing::TestInfo& test) override { printer_->OnTestEnd(test); }
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override { printer_->OnTestSuiteEnd(suite); }
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest& test) override {
    printer_->OnEnvironmentsTearDownStart(test);
  }
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& test) override {
    printer_->OnEnvironmentsTearDownEnd(test);
  }
  void OnTestIterationEnd(const ::testing::UnitTest& test, int iteration) override {
    printer_->OnTestIterationEnd(test, iteration);
  }
  void OnTestProgramEnd(const ::testing::UnitTest& test) override { printer_->OnTestProgramEnd(test); }

 private:
  std::unique_ptr<::testing::TestEventListener> printer_;
};

// Before main: the printer exists from the first use of the UnitTest singleton on.
const bool kWrapped = [] {
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  listeners.Append(new ResultsWithoutDebuggerOutput(listeners.Release(listeners.default_result_printer())));
  return true;
}();

}  // namespace
}  // namespace korvo::testing
