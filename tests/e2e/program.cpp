#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <utility>

namespace korvo::e2e {
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

Program::Program() : Program(Env("KORVO_PROGRAM"), Env("KORVO_LAYER") == "wine") {}

Program::Program(std::string program, bool wine, std::string wineRun)
    : program_(std::move(program)),
      wineRun_(wineRun.empty() ? Env("KORVO_WINE_RUN") : std::move(wineRun)),
      wineTool_(Env("KORVO_WINE_TOOL").empty() ? wineRun_ : Env("KORVO_WINE_TOOL")),
      wine_(wine) {
  std::random_device random;
  root_ = std::filesystem::temp_directory_path() / ("korvo-e2e-" + std::to_string(random()));
  std::filesystem::create_directories(root_);
}

Program::~Program() {
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(root_, ignored);
}

std::string Program::Unavailable() const {
  if (program_.empty()) return "KORVO_PROGRAM is not set";
  if (!std::filesystem::exists(program_)) return "program not built: " + program_;
  if (wine_ && !std::filesystem::exists("/usr/lib/wine/wine64")) return "64-bit Wine is not installed";
  if (wine_ && wineRun_.empty()) return "KORVO_WINE_RUN is not set";
  return {};
}

namespace {

// Split at single blanks: Wine joins arguments with one blank and would quote
// any argument holding one.
void AppendSplit(std::vector<std::string>& args, const std::string& commandLine) {
  if (commandLine.empty()) return;
  std::size_t from = 0;
  for (;;) {
    const auto at = commandLine.find(' ', from);
    args.push_back(commandLine.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return;
    from = at + 1;
  }
}

}  // namespace

// Gives text files a program to open them with. On Linux a desktop entry in
// private XDG folders becomes the default for text/plain, so nothing on the
// machine is changed. Under Wine, cmake/wine-run's mshtml override skips the
// registration that maps ".txt" to txtfile (Windows always has it).
std::vector<std::string> Program::RegisterTextProgram(std::string& expected) const {
  if (wine_) {
    if (wineTool_.empty()) return {};
    const std::string command = "'" + wineTool_ + "' reg add 'HKCR\\.txt' /ve /d txtfile /f >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    expected = "notepad.exe";
    return {};
  }
  const auto editor = root_ / "text-editor";
  MakeFile("text-editor", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(editor, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  MakeFile(
      "xdg-data/applications/korvo-test-editor.desktop",
      "[Desktop Entry]\nType=Application\nName=Test editor\nExec=" + editor.string() + " %f\nMimeType=text/plain;\n");
  MakeFile("xdg-config/mimeapps.list", "[Default Applications]\ntext/plain=korvo-test-editor.desktop\n");
  expected = editor.string();
  return {"XDG_DATA_HOME=" + (root_ / "xdg-data").string(), "XDG_CONFIG_HOME=" + (root_ / "xdg-config").string()};
}

RunResult Program::Run(const std::string& commandLine, const std::vector<std::string>& environment) const {
  std::vector<std::string> args;
  if (wine_) args.push_back(wineRun_);
  args.push_back(program_);
  AppendSplit(args, commandLine);
  return Spawn(std::move(args), environment);
}

std::string Program::RunTool(const std::string& commandLine, const std::vector<std::string>& environment) const {
  std::vector<std::string> args{wineTool_};
  AppendSplit(args, commandLine);
  return Spawn(std::move(args), environment).output;
}

RunResult Program::Spawn(std::vector<std::string> args, const std::vector<std::string>& environment) const {
  int pipeFds[2];
  int errorFds[2];
  RunResult result;
  if (pipe(pipeFds) != 0) return result;
  if (pipe(errorFds) != 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], 1);
    dup2(errorFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(errorFds[0]);
    close(errorFds[1]);
    if (chdir(root_.c_str()) != 0) _exit(126);
    for (const auto& variable : environment) putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  close(errorFds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buffer[4096];
  // Both streams are drained until each has ended, so neither can fill up and stall the
  // program; a helper it left running (Wine's server) may hold them open after it has
  // ended, so a quiet stream of an ended program counts as ended too.
  pollfd fds[2] = {{pipeFds[0], POLLIN, 0}, {errorFds[0], POLLIN, 0}};
  std::string* into[2] = {&result.output, &result.errors};
  int status = 0;
  bool ended = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const int ready = poll(fds, 2, 200);
    if (ready == 0 && waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    if (ready > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        const auto count = read(fds[i].fd, buffer, sizeof buffer);
        if (count <= 0) {
          fds[i].fd = -1;  // poll skips a negative descriptor
        } else {
          into[i]->append(buffer, static_cast<std::size_t>(count));
        }
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      result.timedOut = true;
      break;
    }
  }
  close(pipeFds[0]);
  close(errorFds[0]);
  if (!ended) waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Program::Path(const std::string& relative) const {
  std::string path = (relative.empty() ? root_ : root_ / relative).string();
  if (!wine_) return path;
  for (auto& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

void Program::MakeFile(const std::string& relative, const std::string& bytes) const {
  std::filesystem::create_directories((root_ / relative).parent_path());
  std::ofstream(root_ / relative, std::ios::binary) << bytes;
}

void Program::MakeFolder(const std::string& relative) const { std::filesystem::create_directories(root_ / relative); }

bool Program::Exists(const std::string& relative) const {
  std::error_code ignored;
  return std::filesystem::symlink_status(root_ / relative, ignored).type() != std::filesystem::file_type::not_found;
}

std::string Program::Read(const std::string& relative) const {
  std::ifstream in(root_ / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace korvo::e2e
