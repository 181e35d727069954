// Windows: COM on the calling thread for the length of one shell call.
#pragma once

#include "platform/win32/windows_api.h"

#include <objbase.h>

namespace korvo {

/// Joins the calling thread to a single-threaded apartment and balances exactly that
/// start; a thread already in another apartment keeps it.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  /// The failure of CoInitializeEx when COM cannot be used on this thread; S_OK otherwise.
  HRESULT Failure() const { return FAILED(result_) && result_ != RPC_E_CHANGED_MODE ? result_ : S_OK; }

 private:
  HRESULT result_;
};

}  // namespace korvo
