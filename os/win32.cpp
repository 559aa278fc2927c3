/*
 * Reads, replaces and locks files, shows texts and answers questions about paths and language
 * through the Windows API. Strings arrive as UTF-8, are widened for the wide calls, and come back
 * through utf8. read_prefix and replace_file turn a system error code into a translated exception,
 * while the path lookups, the lock and language_tag fall back quietly. replace_file follows a link
 * with final_path, fills a temporary file beside the target and renames it into place.
 * lock_file_of resolves the path with the same helpers, so the lock file sits next to the file
 * that is really replaced.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "os/os.h"
#include "os/win32_text.h"
#include "text/messages.h"

namespace os {
namespace {

using win32::utf8;

std::wstring wide(const std::string& s) { return win32::widen(s); }

std::string message(DWORD code) { return win32::system_message(code); }

// The default argument is evaluated at the call, before the body builds any string that might
// change the thread's last error. A caller that makes another API call first has to save the code
// and pass it. `doing` is an untranslated MSG_NOOP text, since it is translated here.
[[noreturn]] void fail(const std::string& path, const char* doing, DWORD code = ::GetLastError()) {
  throw Error(msg::tr("{path}: {doing}: {reason}",
                      {{"path", path}, {"doing", msg::tr(doing)}, {"reason", message(code)}}));
}

constexpr const char* kIsDirectory = MSG_NOOP("is a directory");
constexpr const char* kNotRegular = MSG_NOOP("is not a regular file");

// The directory case is recognised by comparing pointers, not text: only kIsDirectory itself leads
// to IsDirectory, and an equal string from elsewhere would give a plain Error.
[[noreturn]] void refuse(const std::string& path, const char* why) {
  const std::string text = msg::tr("{path}: {why}", {{"path", path}, {"why", msg::tr(why)}});
  if (why == kIsDirectory) throw IsDirectory(text);
  throw Error(text);
}
constexpr const char* kCannotOpen = MSG_NOOP("cannot open");
constexpr const char* kCannotWrite = MSG_NOOP("cannot write");

// Owns one handle from CreateFileW, so INVALID_HANDLE_VALUE, that call's failure result, stands
// for "nothing to close". Copying is off because two owners would close the same handle twice.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Lets a caller see a failed close, which the destructor has to ignore. The handle is marked
  // invalid even on failure, so a second call, or the destructor after it, does nothing and
  // reports success.
  bool close() {
    if (!valid()) return true;
    const bool ok = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// Where a path leads: itself, or, for a link, the file at its end.
std::wstring final_path(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // A missing file and an ordinary one both keep the path as given; only a reparse point, such as
  // a symbolic link, is worth opening.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return path;
  }
  // Access 0 is enough to ask for the name and asks for no right to the contents. Without
  // FILE_FLAG_OPEN_REPARSE_POINT the open goes through the link to its target, and
  // FILE_FLAG_BACKUP_SEMANTICS is needed when that target is a directory.
  Handle h(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return path;  // a link to nothing: replaced like a missing file
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return path;
    // On success n leaves out the terminating null, so it is below the buffer size. When the
    // buffer is too small n is the size needed: 300 against 260 grows the buffer to 301 and asks
    // again.
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(n + 1);
  }
}

// A path's directory, with its separator ("" for a bare name), and its name.
std::pair<std::wstring, std::wstring> split(const std::wstring& path) {
  const auto sep = path.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return {L"", path};
  // The separator stays with the directory, so dir + name gives the path back: "C:\g\a.sav" splits
  // into "C:\g\" and "a.sav".
  return {path.substr(0, sep + 1), path.substr(sep + 1)};
}

// Six letters or digits, different at every call of the process and
// unlikely to match another process's.
std::wstring temp_suffix() {
  // Seeded once, at the first call. The process id goes into the high bits, so two processes that
  // read the same counter value still start from different states.
  static std::uint64_t state = [] {
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return static_cast<std::uint64_t>(c.QuadPart) ^
           (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40);
  }();
  // splitmix64
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  static const wchar_t kChars[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring out;
  // Takes base-62 digits, lowest first. If z were 65, 65 % 62 = 3 gives D, then 1 gives B, then
  // zeros give A: "DBAAAA".
  for (int i = 0; i < 6; ++i, z /= 62) out += kChars[z % 62];
  return out;
}

}  // namespace

std::string program_dir() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return ".";
    // GetModuleFileNameW cuts a path that is too long and returns the buffer size instead of the
    // size needed, so a full buffer means "try again" and the size is doubled: 260, 520, 1040.
    if (n < buf.size()) {
      std::wstring path(buf.data(), n);
      const auto sep = path.find_last_of(L"\\/");
      return sep == std::wstring::npos ? "." : utf8(path.substr(0, sep));
    }
    buf.resize(buf.size() * 2);
  }
}

// Returns at most `limit` bytes from the start, fewer if the file ends sooner. A caller that wants
// to notice a longer file asks for one byte more than it accepts.
std::string read_prefix(const std::string& path, std::size_t limit) {
  Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    // Saved first, because the attribute query below may overwrite it. That query is needed since
    // opening a directory this way fails with a plain access error, which would not tell the
    // player what is wrong.
    const DWORD code = ::GetLastError();
    const DWORD attrs = ::GetFileAttributesW(wide(path).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      refuse(path, kIsDirectory);
    }
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      throw NotFound(
          msg::tr("{path}: {doing}: {reason}",
                  {{"path", path}, {"doing", msg::tr(kCannotOpen)}, {"reason", message(code)}}));
    }
    fail(path, kCannotOpen, code);
  }
  // A device name such as NUL can open successfully, yet it is no file with contents to load.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) refuse(path, kNotRegular);
  std::string out(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(limit - got);
    if (!::ReadFile(file.get(), out.data() + got, want, &n, nullptr))
      fail(path, MSG_NOOP("cannot read"));
    // A successful read of no bytes is the end of the file; the unused tail of `out` is cut off
    // below.
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return out;
}

void replace_file(const std::string& path, const std::string& bytes) {
  // A link is followed: its target is what gets replaced, the link stays.
  const std::wstring target = final_path(wide(path));
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  const DWORD now = ::GetFileAttributesW(target.c_str());
  if (now != INVALID_FILE_ATTRIBUTES) {
    if (now & FILE_ATTRIBUTE_DIRECTORY) refuse(path, kIsDirectory);
    // Opened with access 0 just to learn its type. The handle ends with this block, well before
    // the rename at the bottom.
    Handle existing(::CreateFileW(target.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (existing.valid() && ::GetFileType(existing.get()) != FILE_TYPE_DISK) {
      refuse(path, kNotRegular);
    }
    // What may not be written is left as it is.
    if (now & FILE_ATTRIBUTE_READONLY)
      refuse(path, MSG_NOOP("cannot replace the file: it is read-only"));
    // The new file keeps the old one's attributes (hidden, say).
    attributes = now & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is filled in when none of the kept bits is
    // set. A hidden, compressed file passes on just the hidden bit.
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  }

  // A fresh name beside the target, created only if nothing has it: never
  // through a link or over a file someone left there.
  const auto [dir, name] = split(target);
  std::wstring temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD code = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 64 && created == INVALID_HANDLE_VALUE; ++attempt) {
    // The same directory means the same volume, so the last step can be a rename, not a copy. For
    // "save.dat" the name looks like ".save.dat.DBAAAA".
    temp = dir + L"." + name + L"." + temp_suffix();
    created =
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      code = ::GetLastError();
      // Only a name already taken is worth another suffix. Any other cause, such as a denied
      // directory, would fail all 64 times, so the loop ends and `code` keeps it for the message.
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
    }
  }
  Handle file(created);
  if (!file.valid()) fail(path, MSG_NOOP("cannot create a temporary file"), code);

  // Ends a failed replacement: it removes the temporary file and throws, so control never comes
  // back to the steps below.
  auto undo = [&](const char* doing) {
    // Taken before the clean-up, whose own calls could replace it. The close has to come before
    // the delete, as the file was opened with no sharing and could not be deleted while still
    // open.
    const DWORD error = ::GetLastError();
    file.close();
    ::DeleteFileW(temp.c_str());
    fail(path, doing, error);
  };

  // WriteFile writes the bytes as they are: no text-mode line ends.
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(bytes.size() - done);
    if (!::WriteFile(file.get(), bytes.data() + done, want, &n, nullptr) || n == 0) {
      undo(kCannotWrite);
    }
    done += n;
  }
  // The data goes to disk before the rename, so that after a crash the target's name should not
  // lead to contents that were never written.
  if (!::FlushFileBuffers(file.get())) undo(MSG_NOOP("cannot write to disk"));
  // Closed by hand for two reasons: a late write error can still be reported, and the rename could
  // not move a file held open without sharing.
  if (!file.close()) undo(kCannotWrite);
  // Unlike rename(), this replaces a file that exists.
  if (!::MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The handle is already closed, so undo only deletes the temporary file and reports. The old
    // target was never written to.
    undo(MSG_NOOP("cannot replace the file"));
  }
}

namespace {

// WriteFile may take only part of the text, notably on a pipe, so the rest is offered again from
// `done`. False makes show_text try its next way.
bool write_all(HANDLE to, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    if (!::WriteFile(to, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) ||
        n == 0)
      return false;
    done += n;
  }
  return true;
}

// A console shows UTF-16 right whatever its code page.
bool write_console(HANDLE to, const std::string& text) {
  const std::wstring w = wide(text);
  DWORD n = 0;
  return ::WriteConsoleW(to, w.data(), static_cast<DWORD>(w.size()), &n, nullptr) != 0;
}

}  // namespace

void show_text(const std::string& text, bool error) {
  // Redirected to a file or a pipe, or a console of our own: written there.
  const HANDLE std_handle = ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  // A windowed program may have a null standard handle, or one that leads nowhere; both go on to
  // the console below.
  if (std_handle && std_handle != INVALID_HANDLE_VALUE &&
      ::GetFileType(std_handle) != FILE_TYPE_UNKNOWN) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, which tells it from a file or pipe. Those get
    // the UTF-8 bytes unchanged.
    const bool shown = ::GetConsoleMode(std_handle, &mode) ? write_console(std_handle, text)
                                                           : write_all(std_handle, text);
    if (shown) return;
  }
  // Started from a command prompt: a windowed program has no console of its
  // own, but may write to its parent's.
  if (::GetConsoleWindow() || ::AttachConsole(ATTACH_PARENT_PROCESS)) {
    // CONOUT$ names the console's screen itself, so it is reached even when the standard handles
    // are unusable. If this fails too, the message box is the last resort.
    Handle console(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (console.valid() && write_console(console.get(), text)) return;
  }
  ::MessageBoxW(nullptr, wide(text).c_str(), L"Quarnel",
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

// Installs no signal handling: the wait runs on the calling thread, and this returns when it does.
void wait_ending_on_signals(const std::function<void()>& wait) { wait(); }

std::string language_tag() {
  // The display language the user chose, which is what a program's texts
  // follow, rather than the formats' locale.
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // For example, language 0x0411 becomes "ja-JP". A result of 0 means failure and leads to the
  // empty string below.
  if (::LCIDToLocaleName(MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                         LOCALE_NAME_MAX_LENGTH, 0) > 0) {
    return utf8(name);
  }
  return {};
}

std::string full_path(const std::string& path) {
  const std::wstring w = wide(path);
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n =
        ::GetFullPathNameW(w.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    // A path that cannot be resolved, an empty one included, comes back unchanged rather than as
    // an error.
    if (n == 0) return path;
    if (n < buf.size()) return utf8(std::wstring(buf.data(), n));
    buf.resize(n + 1);
  }
}

// The saved file is replaced by a rename and cannot be held open across
// it, so the lock is on a hidden file of its own beside it, which stays.
std::wstring lock_file_of(const std::string& path) {
  // Resolved first, so that copies reaching the file by its own name and through a link wait for
  // the same lock: "C:\g\save.dat" gives "C:\g\.save.dat.lock".
  const std::wstring target = final_path(wide(path));
  const auto [dir, name] = split(target);
  return dir + L"." + name + L".lock";
}

FileLock::FileLock(const std::string& path) {
  // Read and write sharing lets a second copy open the file too and wait at LockFileEx; without it
  // the second copy would fail here and go on unlocked.
  const HANDLE h = ::CreateFileW(
      lock_file_of(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
  // Failure does not throw: the object then exists without holding a lock, and handle_ is not set.
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at{};
  // Waits, without spinning, for the copy that holds it.
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    ::CloseHandle(h);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

FileLock::~FileLock() {
  // Nothing was locked, so there is nothing to release. Otherwise the range unlocked below has to
  // match the constructor's: one byte at offset 0.
  if (handle_ == kNone) return;
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED at{};
  ::UnlockFileEx(h, 0, 1, 0, &at);
  ::CloseHandle(h);
}

namespace win32 {

std::wstring widen(const std::string& s) {
  // The conversion calls treat a length of 0 as an error, so empty text is answered before them.
  if (s.empty()) return std::wstring();
  // The first call only measures, the second fills. With an explicit length no terminating null is
  // counted: the two bytes of "é" give n = 1.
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

// Goes by way of UTF-16, as Windows has no direct conversion between two code pages.
std::string ansi(const std::string& s) {
  const std::wstring w = widen(s);
  if (w.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string a(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), a.data(), n, nullptr,
                        nullptr);
  return a;
}

namespace {

// FormatMessage speaks the system's language: the common causes in the
// game's words instead, any other by its name.
constexpr msg::Cause kCauses[] = {
    {ERROR_FILE_NOT_FOUND, MSG_NOOP("The system cannot find the file specified"),
     "ERROR_FILE_NOT_FOUND"},
    {ERROR_PATH_NOT_FOUND, MSG_NOOP("The system cannot find the path specified"),
     "ERROR_PATH_NOT_FOUND"},
    {ERROR_ACCESS_DENIED, MSG_NOOP("Access is denied"), "ERROR_ACCESS_DENIED"},
    {ERROR_SHARING_VIOLATION, MSG_NOOP("The file is being used by another program"),
     "ERROR_SHARING_VIOLATION"},
    {ERROR_LOCK_VIOLATION, MSG_NOOP("Another program has locked a part of the file"),
     "ERROR_LOCK_VIOLATION"},
    {ERROR_WRITE_PROTECT, MSG_NOOP("The media is write protected"), "ERROR_WRITE_PROTECT"},
    {ERROR_DISK_FULL, MSG_NOOP("There is not enough space on the disk"), "ERROR_DISK_FULL"},
    {ERROR_HANDLE_DISK_FULL, MSG_NOOP("There is not enough space on the disk"),
     "ERROR_HANDLE_DISK_FULL"},
    {ERROR_DIRECTORY, MSG_NOOP("The directory name is invalid"), "ERROR_DIRECTORY"},
    {ERROR_INVALID_NAME, MSG_NOOP("The file name, folder name or volume label is not valid"),
     "ERROR_INVALID_NAME"},
    {ERROR_FILENAME_EXCED_RANGE, MSG_NOOP("File name too long"), "ERROR_FILENAME_EXCED_RANGE"},
    {ERROR_TOO_MANY_OPEN_FILES, MSG_NOOP("Too many open files"), "ERROR_TOO_MANY_OPEN_FILES"},
    {ERROR_NOT_READY, MSG_NOOP("The device is not ready"), "ERROR_NOT_READY"},
    {ERROR_FILE_EXISTS, nullptr, "ERROR_FILE_EXISTS"},
    {ERROR_ALREADY_EXISTS, nullptr, "ERROR_ALREADY_EXISTS"},
    {ERROR_INVALID_PARAMETER, nullptr, "ERROR_INVALID_PARAMETER"},
    {ERROR_INVALID_HANDLE, nullptr, "ERROR_INVALID_HANDLE"},
    {ERROR_NOT_ENOUGH_MEMORY, nullptr, "ERROR_NOT_ENOUGH_MEMORY"},
    {ERROR_OUTOFMEMORY, nullptr, "ERROR_OUTOFMEMORY"},
    {ERROR_GEN_FAILURE, nullptr, "ERROR_GEN_FAILURE"},
    {ERROR_CRC, nullptr, "ERROR_CRC"},
    {ERROR_NOT_SUPPORTED, nullptr, "ERROR_NOT_SUPPORTED"},
    {ERROR_BAD_NETPATH, nullptr, "ERROR_BAD_NETPATH"},
    {ERROR_NETWORK_ACCESS_DENIED, nullptr, "ERROR_NETWORK_ACCESS_DENIED"},
    {ERROR_CLASS_ALREADY_EXISTS, nullptr, "ERROR_CLASS_ALREADY_EXISTS"},
    {ERROR_CANNOT_FIND_WND_CLASS, nullptr, "ERROR_CANNOT_FIND_WND_CLASS"},
};

}  // namespace

std::string system_message(unsigned long code) {
  // The row count is taken from the table itself, so a cause added to kCauses needs no change
  // here.
  return msg::cause_text(static_cast<long>(code), kCauses, std::size(kCauses));
}

}  // namespace win32
}  // namespace os
