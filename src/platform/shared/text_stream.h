// The rules of the text files korvo writes, kept apart from the bytes each OS puts on disk.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace korvo {

/// A layer's side of one text file; every call throws korvo::Error when it fails.
class TextFileBytes {
 public:
  virtual ~TextFileBytes() = default;
  /// One line and its CR LF in the 8-bit code page; throws, touching nothing, for a character it lacks.
  virtual std::string EncodeLine(const std::wstring& text) = 0;
  /// Makes `bytes` the whole file in one step: afterwards it holds its old contents or all of these.
  virtual void Replace(const std::string& bytes) = 0;
  /// Adds `bytes` at the end in one step: a failure leaves the file as long as it was.
  virtual void Append(const std::string& bytes) = 0;
};

/// A text stream in `mode` over a layer's bytes: lines are encoded before anything is touched,
/// a close without a line still creates or empties the file, and a release closes it silently.
std::unique_ptr<TextStream> MakeTextStream(std::wstring path, OpenMode mode, std::unique_ptr<TextFileBytes> bytes);

}  // namespace korvo
