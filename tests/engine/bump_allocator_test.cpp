#include "engine/bump_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace zelvane {
namespace {

struct FourFloats {
    float values[4];
};

struct PassThrough {
    float gain = 1.0f;
    float state = 0.0f;
};

struct HookCall {
    std::uint64_t size;
    std::uint64_t alignment;
};

// Hooks are plain function pointers, so what they see is kept here.
std::vector<HookCall> hookCalls;
alignas(16) unsigned char arena[4096];
std::size_t arenaUsed = 0;

void* arenaHook(std::uint64_t size, std::uint64_t alignment) {
    hookCalls.push_back({size, alignment});
    arenaUsed = (arenaUsed + alignment - 1) / alignment * alignment;
    if (arenaUsed + size > sizeof(arena)) return nullptr;
    void* memory = arena + arenaUsed;
    arenaUsed += size;
    return memory;
}

void* refusingHook(std::uint64_t size, std::uint64_t alignment) {
    hookCalls.push_back({size, alignment});
    return nullptr;
}

bool inArena(const void* pointer) {
    const auto* byte = static_cast<const unsigned char*>(pointer);
    return byte >= arena && byte < arena + sizeof(arena);
}

class BumpHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        hookCalls.clear();
        arenaUsed = 0;
    }
    void TearDown() override { setBumpMallocHook(nullptr); }
};

TEST(BumpVector, ResizeZeroFillsNewElementsAndKeepsThePrefix) {
    BumpVector<float> values;
    values.resize(10);
    ASSERT_EQ(values.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(values[i], 0.0f);
        values[i] = static_cast<float>(i + 1);
    }

    values.resize(4);
    values.resize(8);  // within the capacity: the old values 5..8 must not reappear
    values.resize(12); // past the capacity
    const std::vector<float> expected = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<float>(values.begin(), values.end()), expected);
}

TEST(BumpVector, GrowsByHalfItsCapacityOrToTheRequest) {
    struct Case {
        std::size_t request;
        std::size_t expectedCapacity;
    };
    for (const Case& growth : {Case{11, 15}, Case{15, 15}, Case{16, 16}, Case{40, 40}}) {
        BumpVector<float> values;
        values.resize(10);
        ASSERT_EQ(values.capacity(), 10u);
        values.resize(growth.request);
        EXPECT_EQ(values.capacity(), growth.expectedCapacity) << "request " << growth.request;
    }

    BumpVector<float> pushed;
    pushed.resize(10);
    pushed.pushBack(7.0f);
    EXPECT_EQ(pushed.capacity(), 15u);
    EXPECT_EQ(pushed.size(), 11u);
    EXPECT_EQ(pushed[10], 7.0f);

    BumpVector<float> reserved;
    reserved.resize(10);
    reserved.reserve(5);
    EXPECT_EQ(reserved.capacity(), 10u);
    reserved.reserve(13);
    EXPECT_EQ(reserved.capacity(), 13u);
    EXPECT_EQ(reserved.size(), 10u);
}

TEST(BumpVector, AssignFillsAndReusesItsStorage) {
    BumpVector<float> values;
    values.assign(5, 2.5f);
    EXPECT_EQ(std::vector<float>(values.begin(), values.end()), std::vector<float>(5, 2.5f));
    const float* storage = values.data();

    values.assign(3, 1.0f);
    EXPECT_EQ(std::vector<float>(values.begin(), values.end()), std::vector<float>(3, 1.0f));
    EXPECT_EQ(values.data(), storage);
    EXPECT_EQ(values.capacity(), 5u);

    values.assign(5, values[0]); // the value is an element of the vector
    EXPECT_EQ(std::vector<float>(values.begin(), values.end()), std::vector<float>(5, 1.0f));

    values.assign(6, values[2]); // regrows, releasing the storage the value lives in
    EXPECT_EQ(std::vector<float>(values.begin(), values.end()), std::vector<float>(6, 1.0f));
    EXPECT_EQ(values.capacity(), 7u);
}

TEST(BumpVector, PushBackOfItsOwnElementSurvivesGrowth) {
    BumpVector<float> values;
    values.resize(2);
    values[0] = 3.0f;
    ASSERT_EQ(values.size(), values.capacity());
    values.pushBack(values[0]);
    EXPECT_EQ(values[2], 3.0f);
}

TEST(BumpVector, NewElementsAreZeroOrDefaultConstructed) {
    BumpVector<std::uint64_t> indices;
    indices.resize(3);
    BumpVector<float*> pointers;
    pointers.resize(3);
    BumpVector<FourFloats> records;
    records.resize(3);
    BumpVector<PassThrough> filters;
    filters.resize(3);
    BumpVector<BumpVector<float>> rows;
    rows.resize(3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(indices[i], 0u);
        EXPECT_EQ(pointers[i], nullptr);
        for (float value : records[i].values) EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(filters[i].gain, 1.0f);
        EXPECT_TRUE(rows[i].empty());
        EXPECT_EQ(rows[i].data(), nullptr);
    }
}

TEST(BumpVector, NestedVectorsMoveWhenTheOuterOneGrows) {
    BumpVector<BumpVector<float>> rows;
    rows.resize(2);
    rows[0].assign(3, 1.5f);
    rows[1].assign(4, -2.0f);
    const float* first = rows[0].data();
    const float* second = rows[1].data();

    rows.resize(20);
    EXPECT_EQ(rows[0].data(), first);
    EXPECT_EQ(rows[1].data(), second);
    EXPECT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[1][3], -2.0f);

    // Moving a record of rows takes the storage over and leaves the source empty.
    BumpVector<BumpVector<float>> taken(std::move(rows));
    EXPECT_EQ(taken[0].data(), first);
    EXPECT_EQ(rows.data(), nullptr);
    rows = std::move(taken);
    EXPECT_EQ(rows[1].data(), second);
    EXPECT_EQ(taken.size(), 0u);

    rows.resize(1); // releases the removed rows (the leak checker sees it otherwise)
    EXPECT_EQ(rows[0][2], 1.5f);
}

TEST(BumpVector, CountsBeyondTheMaximumRaiseVectorTooLong) {
    BumpVector<float> values;
    values.assign(3, 4.0f);
    const std::size_t tooMany = BumpVector<float>::maxCount() + 1;
    const auto expectLengthError = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no length error";
        } catch (const std::length_error& error) {
            EXPECT_STREQ(error.what(), "vector too long");
        }
    };
    expectLengthError([&] { values.resize(tooMany); });
    expectLengthError([&] { values.reserve(tooMany); });
    expectLengthError([&] { values.assign(tooMany, 1.0f); });
    expectLengthError([] { BumpVector<FourFloats>().resize(SIZE_MAX); });
    EXPECT_EQ(std::vector<float>(values.begin(), values.end()), std::vector<float>(3, 4.0f));
}

TEST(BumpVector, RefusedMemoryRaisesBadAllocAndKeepsTheVector) {
    BumpVector<float> values;
    values.assign(3, 4.0f);
    EXPECT_THROW(values.reserve(BumpVector<float>::maxCount()), std::bad_alloc);
    EXPECT_EQ(std::vector<float>(values.begin(), values.end()), std::vector<float>(3, 4.0f));
}

TEST_F(BumpHookTest, ReceivesTheSizeAndElementAlignmentOfEachRequest) {
    setBumpMallocHook(arenaHook);
    EXPECT_EQ(bumpMallocHook(), &arenaHook);
    {
        BumpVector<float> floats;
        floats.resize(10);
        BumpVector<void*> pointers;
        pointers.resize(3);
        BumpVector<std::uint64_t> indices;
        indices.resize(2);
        BumpVector<FourFloats> records;
        records.resize(2);
        BumpVector<BumpVector<float>> rows;
        rows.resize(1);
        EXPECT_TRUE(inArena(floats.data()));
        EXPECT_TRUE(inArena(rows.data()));
        floats.resize(11); // the old block is not freed: free() on arena memory would crash
        EXPECT_TRUE(inArena(floats.data()));
    }
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{40, 4}, {24, 8}, {16, 8},
                                                                           {32, 4}, {24, 8}, {60, 4}};
    ASSERT_EQ(hookCalls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(hookCalls[i].size, expected[i].first) << "call " << i;
        EXPECT_EQ(hookCalls[i].alignment, expected[i].second) << "call " << i;
    }
}

TEST_F(BumpHookTest, NullFromTheHookFallsBackToMallocAndNothingIsFreed) {
    setBumpMallocHook(refusingHook);
    std::vector<void*> blocks;
    {
        BumpVector<float> values;
        values.resize(10);
        blocks.push_back(values.data());
        values.resize(100);
        blocks.push_back(values.data());
        values[99] = 1.0f;
    }
    EXPECT_EQ(hookCalls.size(), 2u);
    setBumpMallocHook(nullptr);
    // Freeing here is a double free if the vector had freed either block.
    for (void* block : blocks) std::free(block);
}

} // namespace
} // namespace zelvane
