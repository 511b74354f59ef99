#include "plugin/state_streams.h"

#include "tests/support/clap_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace zelvane {
namespace {

std::vector<std::uint8_t> document(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(1));
    return bytes;
}

TEST(StateStreams, WriteHandsOverEveryByteInAsManyPiecesAsTheHostTakes) {
    const std::vector<std::uint8_t> bytes = document(1000);
    for (std::size_t perWrite : {std::size_t(1), std::size_t(23), std::size_t(100), std::size_t(5000)}) {
        test::OutputStream out(perWrite);
        EXPECT_TRUE(writeWholeStream(*out.stream(), bytes));
        EXPECT_EQ(out.bytes, bytes) << perWrite;
        EXPECT_EQ(out.writes, (bytes.size() + perWrite - 1) / perWrite);
    }

    test::OutputStream empty;
    EXPECT_TRUE(writeWholeStream(*empty.stream(), {}));
    EXPECT_EQ(empty.writes, 0u);
}

TEST(StateStreams, WriteFailsWhenTheHostTakesNothingOrClaimsTooMuch) {
    test::OutputStream full(100);
    full.capacity = 250;
    EXPECT_FALSE(writeWholeStream(*full.stream(), document(1000)));
    EXPECT_EQ(full.bytes.size(), 250u);

    clap_ostream overclaiming{
        .ctx = nullptr,
        .write = [](const clap_ostream*, const void*,
                    std::uint64_t size) { return static_cast<std::int64_t>(size + 1); },
    };
    EXPECT_FALSE(writeWholeStream(overclaiming, document(10)));
}

TEST(StateStreams, ReadTakesTheWholeDocumentHoweverTheHostCutsIt) {
    for (std::size_t size : {0u, 1u, 17u, 1023u, 1024u, 1025u, 5000u}) {
        for (std::size_t perRead : {std::size_t(1), std::size_t(17), std::size_t(1) << 30}) {
            test::InputStream in(document(size), perRead);
            std::vector<std::uint8_t> bytes = document(3); // a previous document is replaced
            EXPECT_TRUE(readWholeStream(*in.stream(), bytes));
            EXPECT_EQ(bytes, document(size)) << size << " bytes, " << perRead << " per read";
        }
    }
}

TEST(StateStreams, ReadRequestsGrowWithWhatHasBeenRead) {
    test::InputStream whole(document(5000));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readWholeStream(*whole.stream(), bytes));
    EXPECT_EQ(whole.requests, (std::vector<std::size_t>{1024, 1024, 2048, 4096, 8192}));

    test::InputStream exact(document(1024));
    ASSERT_TRUE(readWholeStream(*exact.stream(), bytes));
    EXPECT_EQ(exact.requests, (std::vector<std::size_t>{1024, 1024}));
    EXPECT_EQ(bytes.size(), 1024u);

    test::InputStream trickle(document(3), 1);
    ASSERT_TRUE(readWholeStream(*trickle.stream(), bytes));
    // Each request is the buffer's size before it grew by the bytes read so far.
    EXPECT_EQ(trickle.requests, (std::vector<std::size_t>{1024, 1024, 1025, 1027}));
}

TEST(StateStreams, ReadFailsAndKeepsNothingOnErrorsAndOversizedDocuments) {
    std::vector<std::uint8_t> bytes;

    test::InputStream broken(document(3000), 100);
    broken.failAt = 700;
    EXPECT_FALSE(readWholeStream(*broken.stream(), bytes));
    EXPECT_TRUE(bytes.empty());

    test::InputStream largest(std::vector<std::uint8_t>(kMaxStateBytes, 0xA0));
    EXPECT_TRUE(readWholeStream(*largest.stream(), bytes));
    EXPECT_EQ(bytes.size(), kMaxStateBytes);

    test::InputStream endless(std::vector<std::uint8_t>(kMaxStateBytes + 1, 0xA0));
    EXPECT_FALSE(readWholeStream(*endless.stream(), bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(endless.position, kMaxStateBytes + 1); // never asked for more than one byte past

    clap_istream overclaiming{
        .ctx = nullptr,
        .read = [](const clap_istream*, void*,
                   std::uint64_t size) { return static_cast<std::int64_t>(size + 1); },
    };
    EXPECT_FALSE(readWholeStream(overclaiming, bytes));
}

} // namespace
} // namespace zelvane
