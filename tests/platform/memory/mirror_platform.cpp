#include "memory_layer.h"

#include <utility>

namespace korvo::testing {
namespace {

// Runs one call of the double between a load and a store (stored even when the call throws).
template <class Call>
auto Mirrored(Call&& call) {
  LoadMirror();
  struct Store {
    ~Store() { StoreMirror(); }
  } store;
  return call();
}

class MirrorStream : public TextStream {
 public:
  explicit MirrorStream(std::unique_ptr<TextStream> inner) : inner_(std::move(inner)) {}
  ~MirrorStream() override {
    Mirrored([&] { inner_.reset(); });
  }
  void WriteLine(const std::wstring& text) override {
    Mirrored([&] { inner_->WriteLine(text); });
  }
  void Close() override {
    Mirrored([&] { inner_->Close(); });
  }

 private:
  std::unique_ptr<TextStream> inner_;
};

class MirrorItem : public Folder {
 public:
  explicit MirrorItem(std::unique_ptr<Item> inner) : inner_(std::move(inner)) {}
  std::wstring Path() override {
    return HostPath(Mirrored([&] { return inner_->Path(); }));
  }
  std::wstring Name() override {
    return Mirrored([&] { return inner_->Name(); });
  }
  std::wstring ParentFolder() override {
    return HostPath(Mirrored([&] { return inner_->ParentFolder(); }));
  }
  std::wstring DateCreated() override {
    return Mirrored([&] { return inner_->DateCreated(); });
  }
  std::wstring DateLastModified() override {
    return Mirrored([&] { return inner_->DateLastModified(); });
  }
  std::wstring DateLastAccessed() override {
    return Mirrored([&] { return inner_->DateLastAccessed(); });
  }
  std::wstring Type() override {
    return Mirrored([&] { return inner_->Type(); });
  }
  std::wstring Size() override {
    return Mirrored([&] { return inner_->Size(); });
  }
  void Move(const std::wstring& destination) override {
    Mirrored([&] { static_cast<Folder&>(*inner_).Move(destination); });
  }

 private:
  std::unique_ptr<Item> inner_;
};

class MirrorFileSystem : public FileSystem {
 public:
  explicit MirrorFileSystem(std::unique_ptr<FileSystem> inner) : inner_(std::move(inner)) {}
  EntryKind KindOf(const std::wstring& path) override {
    return Mirrored([&] { return inner_->KindOf(path); });
  }
  bool FolderExists(const std::wstring& path) override {
    return Mirrored([&] { return inner_->FolderExists(path); });
  }
  bool FindFolder(const std::wstring& path) override {
    return Mirrored([&] { return inner_->FindFolder(path); });
  }
  void DeleteFile(const std::wstring& path, bool force) override {
    Mirrored([&] { inner_->DeleteFile(path, force); });
  }
  void DeleteFolder(const std::wstring& path, bool force) override {
    Mirrored([&] { inner_->DeleteFolder(path, force); });
  }
  void MoveFile(const std::wstring& source, const std::wstring& destination) override {
    Mirrored([&] { inner_->MoveFile(source, destination); });
  }
  void ReplaceFile(const std::wstring& source, const std::wstring& destination) override {
    Mirrored([&] { inner_->ReplaceFile(source, destination); });
  }
  std::unique_ptr<Item> GetFile(const std::wstring& path) override {
    return std::make_unique<MirrorItem>(Mirrored([&] { return inner_->GetFile(path); }));
  }
  std::unique_ptr<Folder> GetFolder(const std::wstring& path) override {
    return std::make_unique<MirrorItem>(Mirrored([&] { return std::unique_ptr<Item>(inner_->GetFolder(path)); }));
  }
  std::wstring GetFileVersion(const std::wstring& path) override {
    return Mirrored([&] { return inner_->GetFileVersion(path); });
  }
  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override {
    return std::make_unique<MirrorStream>(Mirrored([&] { return inner_->OpenTextFile(path, mode, create); }));
  }
  std::optional<std::int32_t> GetAttributes(const std::wstring& path) override {
    return Mirrored([&] { return inner_->GetAttributes(path); });
  }
  Outcome SetAttributes(const std::wstring& path, std::int32_t value) override {
    return Mirrored([&] { return inner_->SetAttributes(path, value); });
  }
  Outcome CreateFolder(const std::wstring& path) override {
    return Mirrored([&] { return inner_->CreateFolder(path); });
  }
  bool PlainFileExists(const std::wstring& path) override {
    return Mirrored([&] { return inner_->PlainFileExists(path); });
  }
  FoldersMade MakeFolders(const std::wstring& path) override {
    return Mirrored([&] { return inner_->MakeFolders(path); });
  }

 private:
  std::unique_ptr<FileSystem> inner_;
};

class MirrorShell : public Shell {
 public:
  explicit MirrorShell(std::unique_ptr<Shell> inner) : inner_(std::move(inner)) {}
  std::wstring SpecialFolder(const std::wstring& name) override {
    return HostPath(Mirrored([&] { return inner_->SpecialFolder(name); }));
  }
  void SaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties) override {
    Mirrored([&] { inner_->SaveLink(folder, name, properties); });
  }
  void SaveUrl(const std::wstring& folder, const std::wstring& name, const UrlProperties& properties) override {
    Mirrored([&] { inner_->SaveUrl(folder, name, properties); });
  }
  std::optional<std::wstring> AssociatedProgram(const std::wstring& path) override {
    return Mirrored([&] { return inner_->AssociatedProgram(path); });
  }

 private:
  std::unique_ptr<Shell> inner_;
};

class MirrorRegistry : public Registry {
 public:
  explicit MirrorRegistry(std::unique_ptr<Registry> inner) : inner_(std::move(inner)) {}
  std::wstring Read(const std::wstring& name) override {
    return Mirrored([&] { return inner_->Read(name); });
  }
  void Write(const std::wstring& name, const RegValue& value, RegistryType type) override {
    Mirrored([&] { inner_->Write(name, value, type); });
  }
  void Delete(const std::wstring& name) override {
    Mirrored([&] { inner_->Delete(name); });
  }

 private:
  std::unique_ptr<Registry> inner_;
};

class MirrorSystem : public System {
 public:
  explicit MirrorSystem(System& inner) : inner_(inner) {}
  std::wstring CommandLineText() override { return inner_.CommandLineText(); }
  void ShowMessage(const std::wstring& text, const std::wstring& title) override { inner_.ShowMessage(text, title); }
  void TraceFailure(const std::wstring& line) override { inner_.TraceFailure(line); }

 private:
  System& inner_;
};

class MirrorPlatform : public Platform {
 public:
  MirrorPlatform() : system_(SharedMemoryPlatform().GetSystem()) {}
  std::unique_ptr<FileSystem> CreateFileSystem() override {
    return std::make_unique<MirrorFileSystem>(SharedMemoryPlatform().CreateFileSystem());
  }
  std::unique_ptr<Shell> CreateShell() override {
    return std::make_unique<MirrorShell>(SharedMemoryPlatform().CreateShell());
  }
  std::unique_ptr<Registry> CreateRegistry() override {
    return std::make_unique<MirrorRegistry>(SharedMemoryPlatform().CreateRegistry());
  }
  System& GetSystem() override { return system_; }
  Trace& GetTrace() override { return SharedMemoryPlatform().GetTrace(); }

 private:
  MirrorSystem system_;
};

}  // namespace

std::unique_ptr<Platform> CreateMirrorPlatform() { return std::make_unique<MirrorPlatform>(); }

}  // namespace korvo::testing
