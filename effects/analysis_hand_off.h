#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace zelvane {

// Carries an analysis record (band frequencies `hz` and `energy` rows) from
// the thread that fills it to the main thread, which shows it to the page. A
// mailbox with one user at a time, taken by an atomic exchange that nobody
// waits on: a side that finds it taken goes on without it (the filler
// publishes later, the main thread keeps the copy it has). The filler copies
// into the mailbox only what fits the room the mailbox already has, unless
// told that it may grow it; the main thread grows it to what the filler last
// needed. So the record the filler writes and the copy the main thread reads
// and edits never share memory.
class AnalysisHandOff {
public:
    // Filling side. Returns whether the record was taken; `bandsChanged`
    // marks a publication that carries new band frequencies.
    template <class Record>
    bool publish(const Record& record, bool bandsChanged, bool mayGrow) {
        if (inUse_.exchange(true)) return false;
        const bool taken = mayGrow ? copyGrowing(record) : copyIfRoom(record);
        if (taken) {
            fresh_ = true;
            bandNews_ = bandNews_ || bandsChanged;
        }
        inUse_.store(false);
        return taken;
    }

    // Main thread. Copies a publication not yet collected into `copy` (which
    // has the record's shape); afterwards `copy.hzChanged` is set when the
    // band frequencies changed since the last collection. Returns whether a
    // publication was taken.
    template <class Copy>
    bool collect(Copy& copy) {
        if (inUse_.exchange(true)) return false;
        const Release release{inUse_};
        const bool taken = fresh_;
        if (taken) {
            copy.hz.assign(hz_.begin(), hz_.begin() + static_cast<std::ptrdiff_t>(hzCount_));
            copy.energy.resize(rowCount_);
            for (std::size_t r = 0; r < rowCount_; ++r) {
                const std::vector<float>& row = rows_[r];
                copy.energy[r].assign(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(rowLengths_[r]));
            }
            if (bandNews_) copy.hzChanged = true;
            fresh_ = false;
            bandNews_ = false;
        }
        growToNeeded();
        return taken;
    }

private:
    // Gives the mailbox back however the main thread leaves it (allocation
    // may throw there).
    struct Release {
        std::atomic<bool>& inUse;
        ~Release() { inUse.store(false); }
    };

    template <class Record>
    bool copyIfRoom(const Record& record) {
        std::size_t longestRow = 0;
        for (const auto& row : record.energy) longestRow = std::max(longestRow, row.size());
        neededHz_ = std::max(neededHz_, record.hz.size());
        neededRows_ = std::max(neededRows_, record.energy.size());
        neededRowLength_ = std::max(neededRowLength_, longestRow);
        if (record.hz.size() > hz_.size() || record.energy.size() > rows_.size()) return false;
        for (std::size_t r = 0; r < record.energy.size(); ++r)
            if (record.energy[r].size() > rows_[r].size()) return false;
        copyRecord(record);
        return true;
    }

    template <class Record>
    bool copyGrowing(const Record& record) {
        try {
            if (hz_.size() < record.hz.size()) hz_.resize(record.hz.size());
            if (rows_.size() < record.energy.size()) {
                rows_.resize(record.energy.size());
                rowLengths_.resize(record.energy.size());
            }
            for (std::size_t r = 0; r < record.energy.size(); ++r)
                if (rows_[r].size() < record.energy[r].size()) rows_[r].resize(record.energy[r].size());
        } catch (...) {
            return copyIfRoom(record);
        }
        copyRecord(record);
        return true;
    }

    template <class Record>
    void copyRecord(const Record& record) {
        std::copy(record.hz.begin(), record.hz.end(), hz_.begin());
        hzCount_ = record.hz.size();
        for (std::size_t r = 0; r < record.energy.size(); ++r) {
            std::copy(record.energy[r].begin(), record.energy[r].end(), rows_[r].begin());
            rowLengths_[r] = record.energy[r].size();
        }
        rowCount_ = record.energy.size();
    }

    void growToNeeded() {
        if (hz_.size() < neededHz_) hz_.resize(neededHz_);
        if (rows_.size() < neededRows_) {
            rows_.resize(neededRows_);
            rowLengths_.resize(neededRows_);
        }
        for (std::vector<float>& row : rows_)
            if (row.size() < neededRowLength_) row.resize(neededRowLength_);
    }

    std::atomic<bool> inUse_{false};
    // The mailbox: `hz_` and every row keep the size the main thread gave
    // them; the counts say how much of them the last publication filled.
    std::vector<float> hz_;
    std::size_t hzCount_ = 0;
    std::vector<std::vector<float>> rows_;
    std::vector<std::size_t> rowLengths_;
    std::size_t rowCount_ = 0;
    bool fresh_ = false;
    bool bandNews_ = false;
    // The largest publication seen, for the main thread to make room for.
    std::size_t neededHz_ = 0;
    std::size_t neededRows_ = 0;
    std::size_t neededRowLength_ = 0;
};

} // namespace zelvane
