// POSIX: GIO (with the GObject and GLib calls that go with it), loaded on first
// use so that runs which never ask about file types do not pay for loading it.
#pragma once

#include <gio/gio.h>

namespace korvo {

/// The GIO, GObject and GLib functions korvo calls, typed from their headers.
struct GioLibrary {
  decltype(&g_free) free;
  decltype(&g_find_program_in_path) findProgramInPath;
  decltype(&g_object_unref) objectUnref;
  decltype(&g_content_type_guess) contentTypeGuess;
  decltype(&g_content_type_get_description) contentTypeGetDescription;
  decltype(&g_content_type_can_be_executable) contentTypeCanBeExecutable;
  decltype(&g_app_info_get_default_for_type) appInfoGetDefaultForType;
  decltype(&g_app_info_get_executable) appInfoGetExecutable;
};

/// libgio-2.0.so.0's functions, loaded once per process (thread-safe); throws
/// Error(operation, library, "library not available") when it cannot be loaded.
const GioLibrary& LoadGio(const wchar_t* operation);

}  // namespace korvo
