/*
 * Runs ReadRegularFile and CheckRegularFile on real files, links, a fifo and a device. The reader
 * must follow links, refuse whatever is not a regular file, and hold to its byte limit. Error
 * texts are compared in full, so a change of wording shows up here.
 */
#include "base/regular_file.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvo::base {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9. A fifo without a
// writer could block an ordinary open, and /dev/zero never ends, so neither may be read as a file.
TEST(ReadRegularFileTest, ReadsRegularFilesUpToTheLimitAndNothingElse) {
  TempDir dir;
  WriteFile(dir.Path("ten"), "0123456789");
  std::filesystem::create_symlink(dir.Path("ten"), dir.Path("link"));
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir.Path("zero"));

  EXPECT_EQ(ReadRegularFile(dir.Path("ten"), 10).value(), "0123456789");
  EXPECT_EQ(ReadRegularFile(dir.Path("link"), 10).value(), "0123456789");
  EXPECT_EQ(ReadRegularFile(dir.Path("ten"), 9).error().message(),
            "read " + dir.Path("ten") + ": file too large (over 9 bytes)");
  for (const char* name : {"fifo", "zero"}) {
    EXPECT_EQ(ReadRegularFile(dir.Path(name), 1 << 20).error().message(),
              "read " + dir.Path(name) + ": not a regular file");
    EXPECT_EQ(CheckRegularFile(dir.Path(name)).error().message(),
              "read " + dir.Path(name) + ": not a regular file");
  }
  EXPECT_EQ(ReadRegularFile(dir.Path("none"), 1).error().message(),
            "open " + dir.Path("none") + ": no such file or directory");
}

TEST(ReadRegularFileTest, ReadsEveryByteWhateverTheSizeSays) {
  TempDir dir;
  // The sizes sit at zero, one and on both sides of 64 KiB, where a chunked read could lose or
  // repeat a byte.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200001}}) {
    std::string text(size, 'x');
    for (size_t i = 0; i < size; i += 97) text[i] = static_cast<char>('a' + i % 26);
    WriteFile(dir.Path("f"), text);
    EXPECT_EQ(ReadRegularFile(dir.Path("f"), size).value(), text) << size;
  }
  // A file whose size says nothing of what it holds.
  auto status = ReadRegularFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_NE(status->find("Name:"), std::string::npos);
  // /proc files report a size of zero, so the limit has to be held against the bytes actually
  // read.
  EXPECT_EQ(ReadRegularFile("/proc/self/status", 4).error().message(),
            "read /proc/self/status: file too large (over 4 bytes)");
}

}  // namespace
}  // namespace orvo::base
