#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <string>
#include "file_io.h"

// An input that never ends, or is larger than the tools read, is an error
// naming it, never all of memory taken or an abort; one of the limit's
// size is read whole.
TEST(ReadWholeFile, AnInputPastTheLimitIsAnErrorNotAllOfMemory) {
    std::string bytes, error;
    EXPECT_FALSE(ReadWholeFile("/dev/zero", bytes, error, 100000));
    EXPECT_EQ(error, "/dev/zero: more than 100000 bytes, more than the tools read");
    EXPECT_TRUE(bytes.empty());

    const std::string path = ::testing::TempDir() + "file_io_test_input.bin";
    for (const std::size_t size : {std::size_t(100000), std::size_t(100001)}) {
        SCOPED_TRACE(size);
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        error.clear();
        const bool read = ReadWholeFile(path, bytes, error, 100000);
        EXPECT_EQ(read, size <= 100000) << error;
        EXPECT_EQ(bytes.size(), read ? size : 0);
    }
    std::remove(path.c_str());
}
