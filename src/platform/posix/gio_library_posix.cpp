// POSIX: opens libgio-2.0.so.0 and resolves the functions korvo calls.
#include "platform/posix/gio_library_posix.h"

#include <optional>

#include "platform/error.h"
#include "platform/posix/shared_library_posix.h"
#include "text/text.h"
#include "text/unicode.h"

namespace korvo {
namespace {

constexpr const char* kSoname = "libgio-2.0.so.0";

struct LoadedGio {
  SharedLibrary library;
  GioLibrary functions;
};

std::optional<LoadedGio> Load() {
  SharedLibrary library(kSoname);
  if (!library) return std::nullopt;
  GioLibrary f{};
  const bool complete =
      library.Resolve("g_free", f.free) && library.Resolve("g_find_program_in_path", f.findProgramInPath) &&
      library.Resolve("g_object_unref", f.objectUnref) && library.Resolve("g_content_type_guess", f.contentTypeGuess) &&
      library.Resolve("g_content_type_get_description", f.contentTypeGetDescription) &&
      library.Resolve("g_content_type_can_be_executable", f.contentTypeCanBeExecutable) &&
      library.Resolve("g_app_info_get_default_for_type", f.appInfoGetDefaultForType) &&
      library.Resolve("g_app_info_get_executable", f.appInfoGetExecutable);
  if (!complete) return std::nullopt;
  return LoadedGio{std::move(library), f};
}

}  // namespace

const GioLibrary& LoadGio(const wchar_t* operation) {
  // GIO's descriptions are translated for the locale of the moment.
  korvo::text::TakePendingLocale();
  // A failed load is remembered too: every later command fails the same way without retrying.
  static const std::optional<LoadedGio> loaded = Load();
  if (!loaded) throw Error(operation, FromUtf8(kSoname), Reason::kLibraryNotAvailable);
  return loaded->functions;
}

}  // namespace korvo
