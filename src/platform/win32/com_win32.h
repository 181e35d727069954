// Windows: COM on the calling thread for the length of one shell call.
#pragma once

#include "platform/win32/library_win32.h"

namespace korvo {

/// Joins the calling thread to a single-threaded apartment and balances exactly that
/// start; a thread already in another apartment keeps it.
class ComScope {
 public:
  ComScope()
      : ole32_(Ole32()),
        result_(ole32_ == nullptr ? CO_E_DLLNOTFOUND
                                  : ole32_->initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) ole32_->uninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  /// The failure of CoInitializeEx (or of loading ole32) when COM cannot be used on this thread; S_OK otherwise.
  HRESULT Failure() const { return FAILED(result_) && result_ != RPC_E_CHANGED_MODE ? result_ : S_OK; }

 private:
  const Ole32Functions* ole32_;
  HRESULT result_;
};

}  // namespace korvo
