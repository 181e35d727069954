#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/error.h"
#include "platform/layer.h"
#include "platform/posix/associations_posix.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

std::wstring DescriptionOf(const char* contentType) {
  const std::unique_ptr<gchar, decltype(&g_free)> text(g_content_type_get_description(contentType), g_free);
  return FromUtf8(text.get());
}

TEST(AssociationsPosix, TypeDescriptionsComeFromTheMimeDatabase) {
  ScopedFolder folder;
  folder.MakeFile(L"notes.txt", "hello\n");
  // The test process runs in the C locale: name the file in UTF-8 directly.
  std::ofstream(folder.Native() / std::filesystem::path(u8"Документ.txt")) << "привет\n";
  folder.MakeFolder(L"sub");
  EXPECT_EQ(PosixTypeDescription(folder.Path(L"notes.txt"), false), DescriptionOf("text/plain"));
  EXPECT_EQ(PosixTypeDescription(folder.Path() + L"\\Документ.txt", false), DescriptionOf("text/plain"));
  EXPECT_EQ(PosixTypeDescription(folder.Path(L"sub"), true), DescriptionOf("inode/directory"));
  EXPECT_THROW(PosixTypeDescription(folder.Path(L"missing.txt"), false), Error);
}

TEST(AssociationsPosix, AnExecutableFileIsItsOwnProgram) {
  ScopedFolder folder;
  folder.MakeFile(L"run.sh", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(folder.Native(L"run.sh"), std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(FindAssociatedProgram(folder.Path(L"run.sh")), folder.Native(L"run.sh").wstring());
}

TEST(AssociationsPosix, FoundProgramIsAnAbsoluteExecutablePath) {
  // Whatever this machine registers for text: either an absolute program path or
  // none (the end-to-end test registers one).
  ScopedFolder folder;
  folder.MakeFile(L"notes.txt", "hello\n");
  const auto program = FindAssociatedProgram(folder.Path(L"notes.txt"));
  if (program) {
    ASSERT_FALSE(program->empty());
    EXPECT_EQ(program->front(), L'/');
    EXPECT_EQ(access(ToUtf8(*program).c_str(), X_OK), 0) << ToUtf8(*program);
  }
}

TEST(AssociationsPosix, MissingPathsAndFolders) {
  ScopedFolder folder;
  folder.MakeFile(L"file.txt");
  const std::wstring paths[] = {
      folder.Path(L"missing.txt"),
      L"",
      folder.Path(L"file.txt\\below.txt"),  // a file where a folder should be
      folder.Path(),
  };
  for (const auto& path : paths) EXPECT_EQ(FindAssociatedProgram(path), std::nullopt) << ToUtf8(path);
  EXPECT_THROW(PosixFileVersion(folder.Path(L"missing.exe")), Error);
  EXPECT_THROW(PosixFileVersion(L""), Error);
  EXPECT_EQ(PosixFileVersion(folder.Path()), L"");
}

}  // namespace
}  // namespace korvo::testing
