// Built with ThreadSanitizer (ZELVANE_TSAN): the audio thread publishes its
// analysis record, rebuilt now and then with another band count, while the
// main thread collects copies and edits them. ThreadSanitizer reports any
// memory the two touch at the same time; the checks catch a torn copy.
#include "effects/analysis_hand_off.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace zelvane {
namespace {

struct Record {
    std::vector<std::vector<float>> energy;
    bool hzChanged = false;
    std::vector<float> hz;
};

// Every value of one publication is its generation; rows have the band count.
void fill(Record& record, std::size_t bands, std::size_t rows, float generation) {
    record.hz.assign(bands, generation);
    record.energy.assign(rows, std::vector<float>(bands, generation));
}

bool consistent(const Record& copy) {
    for (const std::vector<float>& row : copy.energy) {
        if (row.size() != copy.hz.size()) return false;
        for (float value : row)
            if (value != copy.hz.front()) return false;
    }
    return true;
}

TEST(AnalysisHandOffThreads, CopiesAreWholePublicationsAndNeverShareMemory) {
    AnalysisHandOff handOff;
    std::atomic<bool> filling{true};
    std::thread audio([&] {
        Record record;
        for (int generation = 1; generation <= 20000; ++generation) {
            // A rebuild every 500 publications changes the band count.
            const std::size_t bands = 50 + static_cast<std::size_t>(generation / 500 % 5) * 40;
            fill(record, bands, static_cast<std::size_t>(1 + generation % 3), static_cast<float>(generation));
            handOff.publish(record, generation % 500 == 0, false);
        }
        filling = false;
    });

    Record copy;
    std::size_t collected = 0;
    bool torn = false;
    while (filling) {
        if (handOff.collect(copy)) {
            ++collected;
            torn = torn || !consistent(copy);
            if (!copy.energy.empty())
                copy.energy.emplace_back(copy.hz.size(), copy.hz.front()); // a page edit
        }
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_FALSE(torn);
    EXPECT_GT(collected, 0u);
}

} // namespace
} // namespace zelvane
