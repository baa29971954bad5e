#include "converter/file_closer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each stream still holds buffered bytes, so a file that reads back whole
// was closed; more files than may wait at once, and a closer used again
// after it finished.
TEST(FileCloser, ClosesEveryFileHandedOver) {
  FileCloser closer;
  for (const int count : {40, 1}) {
    std::vector<std::string> paths;
    for (int n = 0; n < count; ++n) {
      paths.push_back(testing::TempDir() + "closer_" + std::to_string(n));
      FileHandle stream(std::fopen(paths.back().c_str(), "wb"));
      ASSERT_NE(stream, nullptr);
      ASSERT_GE(std::fputs(paths.back().c_str(), stream.get()), 0);
      close_later(&closer, &stream, paths.back());
      EXPECT_EQ(stream, nullptr);
    }
    std::string path;
    int error = 0;
    EXPECT_TRUE(finish_closing(&closer, &path, &error));
    for (const std::string& written : paths) {
      EXPECT_EQ(read_file(written), written);
      std::remove(written.c_str());
    }
  }
}

#ifndef _WIN32
// A close that fails (here the flush of its buffer, on a device that is
// always full) is told once, with its path and error, whatever closed
// after it.
TEST(FileCloser, TellsTheFirstFailedClose) {
  FileCloser closer;
  const std::string good = testing::TempDir() + "closer_good";
  for (const char* path : {"/dev/full", good.c_str()}) {
    FileHandle stream(std::fopen(path, "wb"));
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(std::fputs("row\n", stream.get()), 0);
    close_later(&closer, &stream, path);
  }
  std::string path;
  int error = 0;
  EXPECT_FALSE(finish_closing(&closer, &path, &error));
  EXPECT_EQ(path, "/dev/full");
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(read_file(good), "row\n");
  EXPECT_TRUE(finish_closing(&closer, &path, &error));
  std::remove(good.c_str());
}
#endif

}  // namespace
