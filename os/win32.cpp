#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "os/os.h"

namespace os {
namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
  return s;
}

std::string message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n ? std::wstring(text, n) : L"error " + std::to_wstring(code);
  if (text) ::LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.')) w.pop_back();
  return utf8(w);
}

[[noreturn]] void fail(const std::string& path, const char* doing, DWORD code = ::GetLastError()) {
  throw Error(path + ": " + doing + ": " + message(code));
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  bool close() {
    if (!valid()) return true;
    const bool ok = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

}  // namespace

std::string program_dir() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return ".";
    if (n < buf.size()) {
      std::wstring path(buf.data(), n);
      const auto sep = path.find_last_of(L"\\/");
      return sep == std::wstring::npos ? "." : utf8(path.substr(0, sep));
    }
    buf.resize(buf.size() * 2);
  }
}

std::string read_prefix(const std::string& path, std::size_t limit) {
  Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = ::GetLastError();
    const DWORD attrs = ::GetFileAttributesW(wide(path).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      throw Error(path + ": is a directory");
    }
    fail(path, "cannot open", code);
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) throw Error(path + ": is not a regular file");
  std::string out(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(limit - got);
    if (!::ReadFile(file.get(), out.data() + got, want, &n, nullptr)) fail(path, "cannot read");
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return out;
}

void replace_file(const std::string& path, const std::string& bytes) {
  const std::wstring target = wide(path);
  const std::wstring temp = target + L".tmp";
  Handle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) fail(path, "cannot create a temporary file");

  auto undo = [&](const char* doing) {
    const DWORD code = ::GetLastError();
    file.close();
    ::DeleteFileW(temp.c_str());
    fail(path, doing, code);
  };

  // WriteFile writes the bytes as they are: no text-mode line ends.
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(bytes.size() - done);
    if (!::WriteFile(file.get(), bytes.data() + done, want, &n, nullptr) || n == 0) {
      undo("cannot write");
    }
    done += n;
  }
  if (!::FlushFileBuffers(file.get())) undo("cannot write to disk");
  if (!file.close()) undo("cannot write");
  // Unlike rename(), this replaces a file that exists.
  if (!::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    undo("cannot replace the file");
  }
}

}  // namespace os
