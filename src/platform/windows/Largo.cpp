/*
 * Converts between UTF-8 and UTF-16 for the wide Windows calls, and turns Windows error codes into
 * text or errno values. Each conversion first asks the API for the needed length, then converts
 * into a buffer of exactly that size.
 */
#include "platform/windows/Largo.h"

#include <windows.h>

#include <cerrno>

namespace kiv::plataforma {

std::wstring Largo(std::string_view utf8) {
  // Empty input returns at once, because a zero length makes the conversion call fail instead of
  // reporting zero.
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring largo(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), largo.data(), n);
  return largo;
}

std::string Estreito(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string estreito(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), estreito.data(), n, nullptr, nullptr);
  return estreito;
}

std::string MensagemDoWindows(unsigned long erro) {
  wchar_t* texto = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, erro, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  // If FormatMessageW finds no text, the message is "Windows error " followed by the code in
  // decimal.
  std::wstring mensagem = n && texto ? std::wstring(texto, n) : L"Windows error " + std::to_wstring(erro);
  // The buffer was allocated by FormatMessageW because of FORMAT_MESSAGE_ALLOCATE_BUFFER, so it
  // must be released with LocalFree.
  if (texto) LocalFree(texto);
  // Trailing CR, LF and spaces are stripped, so the message fits inside a longer line such as
  // "path: message".
  while (!mensagem.empty() && (mensagem.back() == L'\n' || mensagem.back() == L'\r' || mensagem.back() == L' '))
    mensagem.pop_back();
  return Estreito(mensagem);
}

int ErrnoDoWindows(unsigned long erro) {
  switch (erro) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    // Any code not listed maps to EIO, so callers always get a defined errno.
    default:
      return EIO;
  }
}

}  // namespace kiv::plataforma
