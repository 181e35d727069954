// The rules of the text files korvo writes, the same on every OS.
#include "platform/shared/text_stream.h"

namespace korvo {
namespace {

class PolicyTextStream : public TextStream {
 public:
  PolicyTextStream(std::wstring path, OpenMode mode, std::unique_ptr<TextFileBytes> bytes)
      : path_(std::move(path)), mode_(mode), bytes_(std::move(bytes)) {}
  ~PolicyTextStream() override {
    try {
      Close();
    } catch (...) {
      // A release has nobody to report to.
    }
  }

  void WriteLine(const std::wstring& text) override {
    if (closed_) throw Error(L"WriteLine", path_, Reason::kFileClosed);
    try {
      const std::string line = bytes_->EncodeLine(text);
      if (mode_ == OpenMode::kReplace) {
        // Each write replaces the whole file with every line so far, so that no reader
        // (and no failure) ever sees the old contents cut short.
        std::string contents = written_ + line;
        bytes_->Replace(contents);
        written_ = std::move(contents);
      } else {
        bytes_->Append(line);
      }
    } catch (const Error&) {
      // A line that fails leaves the file as it was, also when the stream is released afterwards.
      if (!touched_) abandoned_ = true;
      throw;
    }
    touched_ = true;
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    // A stream closed without a line still leaves the file created or emptied, as opening it would have.
    if (touched_ || abandoned_) return;
    if (mode_ == OpenMode::kReplace) {
      bytes_->Replace(std::string());
    } else {
      bytes_->Append(std::string());
    }
  }

 private:
  std::wstring path_;
  OpenMode mode_;
  std::unique_ptr<TextFileBytes> bytes_;
  std::string written_;
  bool touched_ = false;
  bool abandoned_ = false;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<TextStream> MakeTextStream(std::wstring path, OpenMode mode, std::unique_ptr<TextFileBytes> bytes) {
  return std::make_unique<PolicyTextStream>(std::move(path), mode, std::move(bytes));
}

}  // namespace korvo
