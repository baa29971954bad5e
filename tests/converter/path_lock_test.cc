// Tests of the path lock that a merge's rename relies on where an open file
// cannot be renamed over: one file is one lock, however its path is spelled.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "converter/platform.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
// Whether another thread, which holds no lock, can take the lock on path.
bool free_elsewhere(const std::string& path) {
  bool taken = false;
  std::thread other([&path, &taken] {
    PathLock lock;
    taken = try_lock_path(path.c_str(), &lock);
    unlock_path(&lock);
  });
  other.join();
  return taken;
}
#endif

TEST(PathLock, EverySpellingOfOneFileIsOneLock) {
#if !defined(_WIN32)
  GTEST_SKIP() << "the file's own lock serves here";
#else
  const wchar_t* folder = L"path lock folder with a long name";
  CreateDirectoryW(folder, nullptr);
  wchar_t short_name[MAX_PATH];
  const DWORD size = GetShortPathNameW(folder, short_name, MAX_PATH);
  ASSERT_GT(size, 0u);
  ASSERT_LT(size, static_cast<DWORD>(MAX_PATH));
  char narrow_short[MAX_PATH * 4];
  WideCharToMultiByte(CP_UTF8, 0, short_name, -1, narrow_short,
                      sizeof narrow_short, nullptr, nullptr);
  const std::string day = "path lock folder with a long name\\day.csv";
  std::string absolute;
  char full[MAX_PATH * 4];
  ASSERT_NE(GetFullPathNameA(day.c_str(), sizeof full, full, nullptr), 0u);
  absolute = full;
  const std::string spellings[] = {
      day,
      absolute,
      "PATH LOCK FOLDER WITH A LONG NAME/DAY.CSV",
      std::string(narrow_short) + "\\day.csv",
      ".\\" + std::string(narrow_short) + "\\..\\" + day,
  };
  PathLock held;
  ASSERT_TRUE(try_lock_path(day.c_str(), &held));
  for (const std::string& spelling : spellings) {
    EXPECT_FALSE(free_elsewhere(spelling)) << spelling;
  }
  EXPECT_TRUE(free_elsewhere("path lock folder with a long name\\other.csv"));
  unlock_path(&held);
  EXPECT_TRUE(free_elsewhere(std::string(narrow_short) + "\\day.csv"));
  RemoveDirectoryW(folder);
#endif
}

}  // namespace
