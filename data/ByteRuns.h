// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes at scattered positions of a file, kept as disjoint runs in position
// order. A later Put overwrites what an earlier one left where the two
// overlap; runs that touch are joined. The journal uses it to gather the
// oldest or newest bytes of every changed unit, the patch writer to put
// overlapping changes in order.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <span>
#include <vector>

class TByteRuns {
public:
    void Put(int64_t pos, std::span<const uint8_t> bytes)
    {
        if (bytes.empty())
            return;
        int64_t begin = pos, end = pos + static_cast<int64_t>(bytes.size());
        // Most often the bytes fall inside a run already there: in place.
        if (auto after = runs_.upper_bound(pos); after != runs_.begin()) {
            auto& [at, run] = *std::prev(after);
            if (end <= EndOf(*std::prev(after))) {
                std::copy(bytes.begin(), bytes.end(), run.begin() + (pos - at));
                return;
            }
        }
        // The first run that ends at or after `begin` may touch or overlap it.
        auto first = runs_.upper_bound(begin);
        if (first != runs_.begin() && EndOf(*std::prev(first)) >= begin)
            --first;
        auto last = first;
        while (last != runs_.end() && last->first <= end)
            ++last;
        if (first != last) {
            begin = std::min(begin, first->first);
            end = std::max(end, EndOf(*std::prev(last)));
        }
        std::vector<uint8_t> joined(static_cast<size_t>(end - begin));
        for (auto run = first; run != last; ++run)
            std::copy(run->second.begin(), run->second.end(), joined.begin() + (run->first - begin));
        std::copy(bytes.begin(), bytes.end(), joined.begin() + (pos - begin));
        runs_.erase(first, last);
        runs_.emplace(begin, std::move(joined));
    }

    // Puts the bytes only where no run holds any yet (the oldest bytes of a
    // stretch, gathered oldest first).
    void PutUnder(int64_t pos, std::span<const uint8_t> bytes)
    {
        const int64_t end = pos + static_cast<int64_t>(bytes.size());
        for (int64_t at = pos; at < end;) {
            auto after = runs_.upper_bound(at);
            if (after != runs_.begin() && EndOf(*std::prev(after)) > at) {
                at = EndOf(*std::prev(after));
                continue;
            }
            const int64_t gapEnd = after == runs_.end() ? end : std::min(end, after->first);
            Put(at, bytes.subspan(static_cast<size_t>(at - pos), static_cast<size_t>(gapEnd - at)));
            at = gapEnd;
        }
    }

    // Position of each run's first byte, and its bytes.
    const std::map<int64_t, std::vector<uint8_t>>& Runs() const { return runs_; }

private:
    static int64_t EndOf(const std::pair<const int64_t, std::vector<uint8_t>>& run)
    {
        return run.first + static_cast<int64_t>(run.second.size());
    }

    std::map<int64_t, std::vector<uint8_t>> runs_;
};
