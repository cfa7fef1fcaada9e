/*
 * Turns the calling thread's last Windows error into a std::error_code whose category both words
 * it and matches it to portable conditions. default_error_condition holds the mapping to
 * std::errc; message consults it first and asks the system only about codes left in this category.
 * A case added to the switch therefore changes an error's text as well as what it compares equal
 * to.
 */
#include "io/windows_error.h"

#include <windows.h>

#include "io/path_text.h"

namespace sprconv {
namespace {

class TWindowsCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  // The C library's words for the errors it has a name for, so that
  // messages read alike on every system ("cannot open: No such file or
  // directory"); the system's own text for the rest.
  std::string message(int code) const override {
    const std::error_condition condition = default_error_condition(code);
    if (condition.category() == std::generic_category())
      return std::generic_category().message(condition.value());
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer through this argument,
    // hence the cast and the LocalFree.
    const DWORD size = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (size > 0 && text != nullptr) {
      message = PathText(std::filesystem::path(std::wstring(text, size)));
      ::LocalFree(text);
    }
    // "Not ready.\r\n" becomes "Not ready"; a text of nothing but these characters ends up empty
    // and gets the number below.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
      message.pop_back();
    if (message.empty()) message = "error " + std::to_string(code);
    return message;
  }
  std::error_condition default_error_condition(int code) const noexcept override {
    switch (code) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_NETPATH:
        return std::errc::no_such_file_or_directory;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return std::errc::permission_denied;
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        return std::errc::file_exists;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return std::errc::no_space_on_device;
      case ERROR_WRITE_PROTECT:
        return std::errc::read_only_file_system;
      case ERROR_NOT_SAME_DEVICE:
        return std::errc::cross_device_link;
      default:
        // Staying in this category is what sends message to FormatMessageW.
        return {code, *this};
    }
  }
};

}  // namespace

const std::error_category& WindowsCategory() {
  // Error categories compare by address, so every code must refer to this one object.
  static const TWindowsCategory category;
  return category;
}

std::error_code LastWindowsError() {
  return {static_cast<int>(::GetLastError()), WindowsCategory()};
}

}  // namespace sprconv
