// SPDX-License-Identifier: GPL-3.0-or-later
// The game data image against the file: a whole open for writing (journal
// read and checked, areas read), and one record write against the floor
// under it: the write path alone (opened without the change journal), by
// its typed setter and as a page writes it (every field of the record
// stored through the schema, then the part written), against open, pwrite
// of 49 bytes, close; and the program's real page Write (one transaction:
// the journal's units and commit durable, the record written and durable),
// against the same durable writes done raw (open, append the transaction's
// bytes, fdatasync, close; open, pwrite the record, fdatasync, close). Each
// write should stay within 1.3 times its floor; the program prints the
// ratios after the table.

#include "data/GameData.h"
#include "data/Journal.h"
#include "data/Schema.h"
#include "document/Document.h"
#include "tests/fixtures/ExeBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int JobId = 5;
constexpr int64_t JobAt = 2561388 + 49 * JobId;

const std::filesystem::path& BenchFile()
{
    static const std::filesystem::path path = [] {
        const auto p =
            std::filesystem::temp_directory_path() / ("quarnel-data-bench-" + std::to_string(getpid()) + ".bin");
        fixtures::TExeImage exe;  // marked converted: a load only reads
        if (!exe.WriteTo(p)) {
            std::fprintf(stderr, "cannot write %s\n", p.c_str());
            std::exit(1);
        }
        return p;
    }();
    return path;
}

std::unique_ptr<TDocument> Open(TFileStore::TJournalling journalling = TFileStore::TJournalling::On)
{
    TOpenRequest request;
    request.Path = BenchFile();
    request.BaseOffset = 0;
    request.Journalling = journalling;
    return TDocument::Open(request, nullptr);
}

void BM_OpenForWriting(benchmark::State& state)
{
    for (auto _ : state) {
        auto document = Open();
        if (!document)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(document.get());
    }
}
BENCHMARK(BM_OpenForWriting)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SetJob(benchmark::State& state)
{
    auto document = Open(TFileStore::TJournalling::Off);
    if (!document) {
        state.SkipWithError("open failed");
        return;
    }
    TGameData* data = &document->Data();
    TJobRecord record = *GetJob(data, JobId);
    for (auto _ : state) {
        record[24] ^= 1;  // a real change each time
        if (!SetJob(data, JobId, record))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SetJob)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_WriteJobFields(benchmark::State& state)
{
    auto document = Open(TFileStore::TJournalling::Off);
    if (!document) {
        state.SkipWithError("open failed");
        return;
    }
    TGameData* data = &document->Data();
    const TPartDef& job = SchemaPart("jobs", "job");
    const TFieldDef& move = *job.Field("move");
    for (auto _ : state) {
        const std::span<const uint8_t> stored = PartUnit(data, job, JobId);
        std::vector<uint8_t> unit(stored.begin(), stored.end());
        ClearForWrite(job, unit);
        for (const TFieldDef& field : job.Fields)
            StoreField(field, unit, ReadField(field, stored));
        StoreField(move, unit, ReadField(move, stored) ^ 1);  // a real change each time
        if (!WritePart(data, job, JobId, unit))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteJobFields)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_OpenPwriteCloseFloor(benchmark::State& state)
{
    uint8_t record[49] = {};
    for (auto _ : state) {
        record[24] ^= 1;
        const int fd = ::open(BenchFile().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::pwrite(fd, record, sizeof record, JobAt) != static_cast<ssize_t>(sizeof record))
            state.SkipWithError("write failed");
        if (fd >= 0)
            ::close(fd);
    }
}
BENCHMARK(BM_OpenPwriteCloseFloor)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// The floor of a checked write: what every setter must also do around its
// write (lock the file, see that it is still the file opened, through its
// handle and through its path, and of the same size, read the unit to see
// that it is still what was loaded, write it, read it back to verify), done
// raw.
void BM_CheckedWriteFloor(benchmark::State& state)
{
    uint8_t record[49] = {};
    uint8_t held[49] = {};
    for (auto _ : state) {
        record[24] ^= 1;
        const int fd = ::open(BenchFile().c_str(), O_RDWR | O_CLOEXEC);
        struct stat info {
        }, named{};
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 ||
            ::stat(BenchFile().c_str(), &named) != 0 ||
            ::pread(fd, held, sizeof held, JobAt) != static_cast<ssize_t>(sizeof held) ||
            ::pwrite(fd, record, sizeof record, JobAt) != static_cast<ssize_t>(sizeof record) ||
            ::pread(fd, held, sizeof held, JobAt) != static_cast<ssize_t>(sizeof held))
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(held);
        benchmark::DoNotOptimize(named);
        if (fd >= 0)
            ::close(fd);
    }
}
BENCHMARK(BM_CheckedWriteFloor)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// A page's Write as the window makes it: one transaction.
void BM_PageWriteJournalled(benchmark::State& state)
{
    auto document = Open();
    if (!document) {
        state.SkipWithError("open failed");
        return;
    }
    TGameData* data = &document->Data();
    TJobRecord record = *GetJob(data, JobId);
    for (auto _ : state) {
        record[24] ^= 1;
        if (!document->Begin() || !SetJob(data, JobId, record) || !document->Commit())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_PageWriteJournalled)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_DurableFloor(benchmark::State& state)
{
    // The bytes the journal appends for this write.
    TJournalEntry entry;
    entry.Key = "Jobs";
    entry.RecordId = JobId;
    entry.UnitOffset = static_cast<uint32_t>(JobAt);
    entry.UnitLength = 49;
    entry.Pieces.push_back({entry.UnitOffset, std::vector<uint8_t>(49), std::vector<uint8_t>(49)});
    TTransaction transaction;
    transaction.Sequence = 1;
    transaction.Entries = {entry};
    const std::vector<uint8_t> bytes = EncodeTransaction(transaction);
    const auto log = std::filesystem::path(BenchFile()).concat(".floor-log");
    uint8_t record[49] = {};
    for (auto _ : state) {
        record[24] ^= 1;
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fdatasync(fd) != 0)
            state.SkipWithError("append failed");
        if (fd >= 0)
            ::close(fd);
        fd = ::open(BenchFile().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::pwrite(fd, record, sizeof record, JobAt) != static_cast<ssize_t>(sizeof record) ||
            ::fdatasync(fd) != 0)
            state.SkipWithError("write failed");
        if (fd >= 0)
            ::close(fd);
    }
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
}
BENCHMARK(BM_DurableFloor)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// Notes each benchmark's median times per iteration, for the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    struct TMedian {
        double Real = 0, Cpu = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, TMedian> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    // The machine is shared: interleave the repetitions of the write and its
    // floor, so that a busy spell weighs on both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const char* write, const char* floorName, const char* what) {
        const auto set = reporter.medians.find(write);
        const auto floor = reporter.medians.find(floorName);
        if (set == reporter.medians.end() || floor == reporter.medians.end() || floor->second.Real <= 0 ||
            floor->second.Cpu <= 0)
            return;
        const auto& [setReal, setCpu] = set->second;
        const auto& [floorReal, floorCpu] = floor->second;
        std::printf(
            "\n%s / floor (%s), medians, target <= 1.30x:\n"
            "  real time: %.0f ns / %.0f ns = %.2fx\n"
            "  CPU time:  %.0f ns / %.0f ns = %.2fx\n",
            write, what, setReal, floorReal, setReal / floorReal, setCpu, floorCpu, setCpu / floorCpu);
    };
    ratio("BM_SetJob", "BM_OpenPwriteCloseFloor", "open + pwrite of 49 bytes + close");
    ratio("BM_WriteJobFields", "BM_OpenPwriteCloseFloor", "open + pwrite of 49 bytes + close");
    ratio("BM_SetJob", "BM_CheckedWriteFloor",
          "open + lock + fstat + stat of the path + pread + pwrite + pread to verify + close");
    ratio("BM_PageWriteJournalled", "BM_DurableFloor", "transaction appended + fdatasync, record pwritten + fdatasync");
    std::error_code ignored;
    std::filesystem::remove(BenchFile(), ignored);
    std::filesystem::remove(JournalPathFor(BenchFile()), ignored);
    return 0;
}
