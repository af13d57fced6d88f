// orvandel.dll as a Windows host meets it: loaded by file name at run time
// (from beside this program), its routines resolved by name or ordinal and
// called through pointers as cdecl functions, errno read as msvcrt's.
#include <windows.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "stack_shift.h"

namespace {

using FngdmFn = void (*)(const double *, const int *, const int *, const int *,
                         const double *, double *);
using GdmAFn = double (*)(int, int, int, double *, int, int);

// Export names in ordinal order, from 1.
constexpr const char *kExports[] = {"_Z5GDM_aiiiPdii", "fng2", "fng3", "fngdm"};

// Names a module built carelessly might also export: decorated or bare
// forms of the routines, the entry point, runtime and internal symbols.
constexpr const char *kForeignNames[] = {
    "GDM_a",     "_GDM_a",   "__Z5GDM_aiiiPdii", "_Z5GDM_aiiiPKdii", "fngdm@24",
    "_fngdm@24", "_fngdm",   "_fng2",            "fng2@20",          "_fng3",
    "fng3@16",   "FNGDM",    "DllMain",          "DllMain@12",       "DllMainCRTStartup",
    "_DllMainCRTStartup@12", "DllEntryPoint",    "malloc",           "free",
    "_errno",    "memset",   "__main",           "_ZN8orvandel8best_isaEv",
    "_ZN8orvandel10gdm_matrixENS_3IsaEPKdiiiS2_Pd",
};

// The cast goes through void * because compilers warn about a direct cast between unrelated
// function types. A null address stays null, so callers can test the result.
template <class Fn>
Fn as(FARPROC address) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(address));
}

class Host : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body but not TearDown, which therefore checks module_
  // for null before freeing it.
  void SetUp() override {
    module_ = LoadLibraryA("orvandel.dll");
    ASSERT_NE(module_, nullptr) << "LoadLibraryA failed, error " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  FARPROC resolve(const char *name) const { return GetProcAddress(module_, name); }
  // MAKEINTRESOURCEA leaves the ordinal in the low word with the rest zero, which is how
  // GetProcAddress tells an ordinal from a pointer to a name.
  FARPROC resolve(int ordinal) const {
    return GetProcAddress(module_, MAKEINTRESOURCEA(ordinal));
  }

  HMODULE module_ = nullptr;
};

TEST_F(Host, NamesAndOrdinalsGiveTheSameFourRoutines) {
  FARPROC seen[4] = {};
  for (int k = 0; k < 4; ++k) {
    seen[k] = resolve(kExports[k]);
    EXPECT_NE(seen[k], nullptr) << kExports[k];
    // Ordinals start at 1 and k at 0: "fng2" is kExports[1] and must match ordinal 2.
    EXPECT_EQ(resolve(k + 1), seen[k]) << "ordinal " << k + 1 << " against " << kExports[k];
    for (int earlier = 0; earlier < k; ++earlier) EXPECT_NE(seen[earlier], seen[k]);
  }
  // One past the last ordinal, so a fifth export numbered in sequence would show up here.
  EXPECT_EQ(resolve(5), nullptr);
}

TEST_F(Host, NoOtherNameResolves) {
  for (const char *name : kForeignNames) EXPECT_EQ(resolve(name), nullptr) << name;
}

TEST_F(Host, GdmACallReturnsItsDouble) {
  auto gdm_a = as<GdmAFn>(resolve(kExports[0]));
  ASSERT_NE(gdm_a, nullptr);
  double x[] = {3.0, 5.0};
  // The expected value is the signed difference 3.0 - 5.0; operands taken the other way round
  // would give 2.0.
  EXPECT_EQ(gdm_a(1, 2, 1, x, 1, 2), -2.0);
}

// An argument slot on the 32-bit x86 stack is four bytes. The cast keeps a whole pointer only in a
// 32-bit process.
std::uint32_t word(const void *address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

// cdecl: every routine returns with its arguments still on the stack.
TEST_F(Host, CallerRemovesTheArguments) {
  const int zero = 0, one = 1;
  double x[] = {1.0}, out[1] = {};
  // The words stand in parameter order. Here n and m are zero and scale is 1, each passed by
  // address, whereas GDM_a below takes its integers by value.
  const std::uint32_t fngdm_args[] = {word(x), word(&zero), word(&zero), word(&one), word(x),
                                      word(out)};
  const std::uint32_t fng2_args[] = {word(x), word(&zero), word(x), word(&zero), word(out)};
  const std::uint32_t fng3_args[] = {word(x), word(&zero), word(&zero), word(out)};
  const std::uint32_t gdm_a_args[] = {1, 1, 1, word(x), 1, 1};
  struct Case {
    const char *name;
    const std::uint32_t *words;
    int count;
    int returns_double;
  };
  const Case cases[] = {{"_Z5GDM_aiiiPdii", gdm_a_args, 6, 1},
                        {"fng2", fng2_args, 5, 0},
                        {"fng3", fng3_args, 4, 0},
                        {"fngdm", fngdm_args, 6, 0}};
  for (const Case &c : cases) {
    const FARPROC routine = resolve(c.name);
    ASSERT_NE(routine, nullptr) << c.name;
    // A callee that popped its own arguments, as stdcall does, would remove 24 bytes for the six
    // words of fngdm; cdecl removes none.
    EXPECT_EQ(bytes_removed_by_callee(reinterpret_cast<const void *>(routine), c.words, c.count,
                                      c.returns_double),
              0)
        << c.name;
  }
}

// Metric self-sums 0, 100 and -100 (the first variable weighs -1): the pair
// of objects 2 and 3 has a negative product, a domain error.
class HostErrno : public Host {
 protected:
  void call_fngdm(const double *w) {
    auto fngdm = as<FngdmFn>(resolve("fngdm"));
    ASSERT_NE(fngdm, nullptr);
    // Values are stored variable by variable: 0, 0, 10 and then 0, 10, 0. A self-sum adds the
    // weighted squared differences from the other objects, so with weights -1 and 1 object 2 gets
    // -100 + 200 = 100 and object 3 gets -200 + 100 = -100.
    const double x[] = {0.0, 0.0, 10.0, 0.0, 10.0, 0.0};
    const int n = 3, m = 2, scale = 1;
    double d[9] = {};
    fngdm(x, &n, &m, &scale, w, d);
  }
  // Looks the function up in the msvcrt.dll already loaded, taking no reference to it, and gives
  // null if the lookup fails.
  static int *msvcrt_errno() {
    using ErrnoFn = int *(__cdecl *)();
    auto errno_of = as<ErrnoFn>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "_errno"));
    return errno_of == nullptr ? nullptr : errno_of();
  }
};

TEST_F(HostErrno, DomainErrorReachesTheHostsErrno) {
  // Compares addresses, not values: if this program used another runtime's errno, the tests would
  // be setting and reading a different variable from msvcrt's.
  ASSERT_EQ(msvcrt_errno(), &errno) << "this host's errno is not msvcrt's";
  const double w[] = {-1.0, 1.0};
  errno = 0;
  call_fngdm(w);
  EXPECT_EQ(*msvcrt_errno(), EDOM);
}

TEST_F(HostErrno, NoDomainErrorLeavesErrnoAlone) {
  // With both weights 1 the self-sums are 200, 300 and 300, so no product is negative.
  const double w[] = {1.0, 1.0};
  // A nonzero value other than EDOM reveals both a routine that clears errno and one that sets a
  // domain error.
  errno = ERANGE;
  call_fngdm(w);
  EXPECT_EQ(errno, ERANGE);
}

int threads_of_this_process() {
  // A thread snapshot covers the whole system whatever process id is passed, hence the owner check
  // in the loop.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry;
  // Thread32First fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

// Returns -1 when the attributes can't be read, so a missing file is not mistaken for an empty
// one.
long long file_size(const std::string &path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool directory_is_empty(const std::string &directory) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") empty = false;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return empty;
}

// Load and unload with the standard streams, at both the Windows and the C
// runtime level, going to files and an empty working directory: afterwards
// the files and the directory are still empty and no thread was left.
TEST(ModuleLifetime, LoadAndFreeWithoutCallsLeavesNoThreadAndWritesNothing) {
  // Were the DLL already loaded, LoadLibraryA would only raise its reference count and the test
  // would see neither a real load nor an unload.
  ASSERT_EQ(GetModuleHandleA("orvandel.dll"), nullptr);
  char temp[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
  const std::string base = std::string(temp) + "orvandel-lifetime-" +
                           std::to_string(GetCurrentProcessId());
  const std::string work = base + "-cwd", out_path = base + "-stdout", err_path = base + "-stderr";
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  const int out_fd = _open(out_path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, 0600);
  const int err_fd = _open(err_path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, 0600);
  ASSERT_GE(out_fd, 0);
  ASSERT_GE(err_fd, 0);
  char saved_cwd[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, saved_cwd), 0u);

  const int threads_before = threads_of_this_process();
  // Flushed before the switch, so that output the test runner has already buffered doesn't land in
  // the files and count as the DLL's.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = _dup(1), saved_err = _dup(2);
  const HANDLE saved_out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE saved_err_handle = GetStdHandle(STD_ERROR_HANDLE);
  _dup2(out_fd, 1);
  _dup2(err_fd, 2);
  // The handle still belongs to the descriptor, so it is not closed separately; _close(out_fd)
  // does that after the old handle is back.
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(out_fd)));
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(err_fd)));
  SetCurrentDirectoryA(work.c_str());

  HMODULE module = LoadLibraryA("orvandel.dll");
  const bool freed = module != nullptr && FreeLibrary(module);

  SetCurrentDirectoryA(saved_cwd);
  // Flushed while the descriptors still point to the files, so text left in this runtime's buffers
  // is counted too.
  std::fflush(stdout);
  std::fflush(stderr);
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out_handle);
  SetStdHandle(STD_ERROR_HANDLE, saved_err_handle);
  _dup2(saved_out, 1);
  _dup2(saved_err, 2);
  _close(saved_out);
  _close(saved_err);
  _close(out_fd);
  _close(err_fd);
  const int threads_after = threads_of_this_process();

  // The checks wait until the streams are restored; a failure message printed earlier would go
  // into the captured files.
  EXPECT_NE(module, nullptr);
  EXPECT_TRUE(freed);
  // FreeLibrary's success shows only that a reference was dropped; a null handle here shows that
  // the module is gone.
  EXPECT_EQ(GetModuleHandleA("orvandel.dll"), nullptr) << "still loaded";
  EXPECT_GT(threads_before, 0);
  EXPECT_EQ(threads_after, threads_before);
  EXPECT_EQ(file_size(out_path), 0);
  EXPECT_EQ(file_size(err_path), 0);
  EXPECT_TRUE(directory_is_empty(work));
  DeleteFileA(out_path.c_str());
  DeleteFileA(err_path.c_str());
  RemoveDirectoryA(work.c_str());
}

}  // namespace
