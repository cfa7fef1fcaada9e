// The Windows form of child_process.h: CreateProcessW with a command line
// quoted as CommandLineToArgvW reads it back, standard input from a file,
// standard output and error into files.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "child_process.h"

namespace sctest {
namespace {

// Takes the text as UTF-8: going through u8string keeps the path conversion from using the active
// code page, which would garble non-ASCII arguments and variables.
std::wstring Wide(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end())).native();
}

// One argument as the C runtime and CommandLineToArgvW split it again.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: a\"b is
    // written "a\\\"b". Before any other character backslashes are literal and stay as they are.
    if (arg[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += arg[i];
  }
  line += L'"';
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

HANDLE Inheritable(const std::filesystem::path& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE h =
      ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                    write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot open " + path.string() + " for a program");
  return h;
}

// This process's environment with the additions (NAME=value) in place of
// variables of the same name, as a block for CreateProcessW.
std::wstring EnvironmentBlock(const std::vector<std::string>& additions) {
  std::vector<std::wstring> variables;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    // Strings follow each other, each ended by a NUL; an empty one ends the block.
    for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) variables.emplace_back(p);
    ::FreeEnvironmentStringsW(block);
  }
  for (const std::string& addition : additions) {
    const std::wstring wide = Wide(addition);
    // The name keeps its '=', so that PATH= does not also match PATHEXT=. The comparison ignores
    // case, as Windows does for variable names: PATH=x replaces an inherited Path=y. Of two
    // additions with the same name the later one wins.
    const std::wstring name = wide.substr(0, wide.find(L'=') + 1);
    std::erase_if(variables, [&](const std::wstring& v) {
      return ::CompareStringOrdinal(v.data(), static_cast<int>(std::min(v.size(), name.size())),
                                    name.data(), static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
    });
    variables.push_back(wide);
  }
  std::wstring block;
  for (const std::wstring& v : variables) block.append(v).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

TProcess::TProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workDir, const TProcessOptions& options) {
  if (!options.Stdin.empty() && !options.StdinFile.empty())
    throw std::invalid_argument("standard input from bytes and from a file at once");
  // Refused instead of ignored, so that no test passes without the limit it asked for.
  if (options.FileSizeLimit != 0 || !options.Limits.empty() || options.AsNobody ||
      options.AlarmSeconds != 0)
    throw std::invalid_argument("limits, users and alarms are POSIX-only");
  std::filesystem::path input = options.StdinFile;
  if (input.empty()) {
    input = io_ / "stdin";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is opened for reading.
    std::ofstream(input, std::ios::binary) << options.Stdin;
  }
  const HANDLE in = Inheritable(input, false);
  const HANDLE out = Inheritable(io_ / "stdout", true);
  const HANDLE err = Inheritable(io_ / "stderr", true);

  // Not const, because CreateProcessW may write into the command line's buffer.
  std::wstring line;
  AppendQuoted(line, program.native());
  for (const std::string& arg : args) {
    line += L' ';
    AppendQuoted(line, Wide(arg));
  }
  std::wstring environment = EnvironmentBlock(options.Environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  const BOOL started =
      ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, environment.data(),
                       workDir.empty() ? nullptr : workDir.c_str(), &startup, &info);
  // Read before the handles are closed, since a later call may overwrite the error.
  const DWORD error = ::GetLastError();
  ::CloseHandle(in);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!started)
    throw std::runtime_error("cannot start " + program.string() + ": error " +
                             std::to_string(error));
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
}

// The body runs before io_ is destroyed, so the program has ended before its folder goes. After
// Wait there is nothing left to do.
TProcess::~TProcess() {
  if (process_ != nullptr) {
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(process_);
  }
}

// SIGTERM (15) gives exit code 143; it shows up in ExitCode, while Signal stays 0.
void TProcess::Kill(int signal) {
  if (process_ != nullptr && !ended_)
    ::TerminateProcess(process_, 128u + static_cast<unsigned>(signal));
}

bool TProcess::Ended() {
  if (process_ == nullptr) return true;
  // A timeout of 0 only polls; the handle stays open for Wait to collect.
  if (!ended_ && ::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) ended_ = true;
  return ended_;
}

TProcessResult TProcess::Wait() {
  if (process_ == nullptr) throw std::logic_error("waited twice");
  ::WaitForSingleObject(process_, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  ::CloseHandle(process_);
  // Marks the process as collected: a second Wait throws, and the destructor does not close the
  // handle again.
  process_ = nullptr;
  ended_ = false;
  TProcessResult result;
  // Codes above the int range turn negative: 0xC0000005, an access violation, becomes -1073741819.
  result.ExitCode = static_cast<int>(code);
  result.Out = Slurp(io_ / "stdout");
  result.Err = Slurp(io_ / "stderr");
  return result;
}

TProcessResult RunProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& workDir, const TProcessOptions& options) {
  return TProcess(program, args, workDir, options).Wait();
}

std::filesystem::path FindProgram(const std::string& name) {
  wchar_t found[MAX_PATH];
  const std::wstring wide = Wide(name);
  // The extension is added only to a name that has none.
  if (::SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr) == 0) return {};
  return std::filesystem::path(found);
}

}  // namespace sctest
