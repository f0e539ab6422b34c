#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "control/coordinator.h"
#include "engine/origin_list_ops.h"
#include "engine/run_values.h"
#include "run_host_fixture.h"
#include "test_support.h"

namespace quarnel {
namespace {

using test::FakeHost;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A message base past 4 GiB: every offset, size and progress figure must be 64-bit through
// the whole run. The file is sparse (holes read as NUL bytes, which make no line ends), so
// it costs no disk space; a few origin lines sit near its end.
TEST(LargeMessageBase, SparseFilePast4GiBIsReadToItsEndWithRightProgress) {
    TempDir dir;
    const std::string base = (dir / "BIG.SQD").string();
    constexpr std::int64_t kSize = (std::int64_t{9} << 29);  // 4.5 GiB
    const std::string tail =
        "\r--- Editor\r * Origin: Far Away BBS (2:240/1)\r\x01PATH: 240/1\r"
        " * Origin: Last One Standing (1:1/1.5)\r * Origin: No Address At All\r";

    const int fd = open(base.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    bool sparse = ftruncate(fd, kSize) == 0;
    if (sparse) {
        const auto at = static_cast<off_t>(kSize - static_cast<std::int64_t>(tail.size()) - 4096);
        sparse = pwrite(fd, tail.data(), tail.size(), at) == static_cast<ssize_t>(tail.size());
    }
    struct stat st {};
    // A file system without holes would have to write 4.5 GiB: not here.
    sparse = sparse && fstat(fd, &st) == 0 && st.st_size == kSize &&
             static_cast<std::int64_t>(st.st_blocks) * 512 < (std::int64_t{1} << 30);
    close(fd);
    if (!sparse) GTEST_SKIP() << "the file system refuses a sparse file of 4.5 GiB";

    test::PrepareRunIn(dir.path());
    WriteFile(Quarn.BaseListFileName, base + "\r\n");
    WriteFile(Quarn.OriginFileName, "Already Here\r\n");

    FakeHost host;
    host.advance_per_read = 100;
    HandleThreadProc(host);

    EXPECT_TRUE(host.Errors().empty());
    ASSERT_TRUE(Quarn.LastRunOutcome.Get().origin_file_written) << Quarn.LastRunOutcome.Get().error;
    EXPECT_EQ(ReadFile(Quarn.OriginFileName),
              "Already Here\r\nFar Away BBS\r\nLast One Standing\r\n");
    EXPECT_EQ(Quarn.LastRunOutcome.Get().new_origins, 2);
    EXPECT_EQ(Quarn.FilePercent.load(), 100);
    EXPECT_EQ(Quarn.BytesTotal.load(), kSize);
    EXPECT_EQ(Quarn.BytesRead.load(), kSize);
    EXPECT_EQ(ComputeTotalPercent(Quarn.BytesRead.load(), Quarn.BytesTotal.load()), 100);
    EXPECT_EQ(Quarn.CurrentFile.Get(), base);
}

}  // namespace
}  // namespace quarnel
