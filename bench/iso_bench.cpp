// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and searching a disc image, against isoinfo listing the same image.
//
// The image is mastered once by xorriso from a UMD-like tree with 5,120 small
// files in 320 directories around PSP_GAME/SYSDIR/EBOOT.BIN and BOOT.BIN.
// Measured:
//   OpenAndSearch    ISOOpen + the window's search for the executable (FindExecutable)
//   IsoinfoList      `isoinfo -f -i image`, spawned, output to /dev/null
//   SpawnBaseline    spawning `true`, the share of IsoinfoList that is process start
// At the end the ratio ours / isoinfo is printed.

#include "iso/ExecutableSearch.h"
#include "iso/ISO9660.h"
#include "tests/fixtures/IsoTools.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Times an in-process open and search of a disc image next to spawned commands, then prints how
// they compare. The benchmarks share one image, built by the first call to BenchImage, and a
// failure to build it becomes a skip message in each of them. Times pass through TRatioReporter
// into a map keyed by benchmark function name, which main reads after the run, so renaming a
// benchmark means changing main's lookups too.
constexpr uint32_t ExecutableSize = 3660260;
constexpr int Directories = 320;
constexpr int FilesPerDirectory = 16;

struct TBenchImage {
    fs::path Dir;
    fs::path Image;
    std::string Error;  // why there is no image

    // A failed step does not stop the program here: mastering runs only if the tree was made, and
    // the reason for the failure stays in Error for the benchmarks to report.
    TBenchImage()
    {
        Dir = fs::temp_directory_path() / ("quarnel-iso-bench-" + std::to_string(std::random_device()()));
        Image = Dir / "umd.iso";
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        TUmdTreeOptions tree;
        tree.ExtraDirs = Directories;
        tree.FilesPerDir = FilesPerDirectory;
        TStatus status = MakeUmdLikeTree(Dir / "tree", tree);
        if (status)
            status = MasterImage(TMasterTool::Xorriso, Dir / "tree", Image);
        if (!status)
            Error = status.Reason();
    }
    ~TBenchImage()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would terminate the program.
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
};

const TBenchImage& BenchImage()
{
    // Built once on first use and destroyed at normal exit, which removes the directory.
    static TBenchImage image;
    return image;
}

void OpenAndSearch(benchmark::State& state)
{
    const TBenchImage& bench = BenchImage();
    if (!bench.Error.empty()) {
        state.SkipWithError(bench.Error.c_str());
        return;
    }
    size_t directories = 0, entries = 0;
    for (auto _ : state) {
        TStatus status;
        auto image = ISOOpen(bench.Image, &status);
        if (!image) {
            state.SkipWithError(status.Reason().c_str());
            return;
        }
        const TExecutableSearch found = FindExecutable(*image, ExecutableSize);
        if (found.FoundKind != TExecutableSearch::EbootBin) {
            state.SkipWithError("EBOOT.BIN not found");
            return;
        }
        benchmark::DoNotOptimize(found.FoundOffset);
        directories = image->Nodes.size();
        // Reset on each pass, so that the counter gives the entries of one image and not a sum
        // over the iterations.
        entries = 0;
        for (const auto& node : image->Nodes)
            entries += node->Entries.size();
        ISOClose(image);
    }
    state.counters["directories"] = static_cast<double>(directories);
    state.counters["entries"] = static_cast<double>(entries);
}

void Spawn(benchmark::State& state, const std::vector<std::string>& argv)
{
    // Checked for every spawned command, so without an image the baseline is skipped too, though
    // `true` does not read it.
    const TBenchImage& bench = BenchImage();
    if (!bench.Error.empty()) {
        state.SkipWithError(bench.Error.c_str());
        return;
    }
    if (!FindProgram(argv[0])) {
        state.SkipWithError((argv[0] + " is not installed").c_str());
        return;
    }
    for (auto _ : state) {
        TStatus status = RunProgram(argv, "/dev/null");
        if (!status) {
            state.SkipWithError(status.Reason().c_str());
            return;
        }
    }
}

// The image path is needed for the argument list, so the image is mastered before Spawn enters its
// timed loop.
void IsoinfoList(benchmark::State& state) { Spawn(state, {"isoinfo", "-f", "-i", BenchImage().Image.string()}); }
void SpawnBaseline(benchmark::State& state) { Spawn(state, {"true"}); }

BENCHMARK(OpenAndSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(IsoinfoList)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpawnBaseline)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's real time per iteration for the summary: the mean
// over repetitions when there are several, else the one run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A skipped benchmark gets no entry in Seconds, which main takes as not measured.
            if (run.error_occurred)
                continue;
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            const std::string& name = run.run_name.function_name;
            // A mean replaces the time of a single run, and means_ then stops later single runs
            // from overwriting it. Without a mean, the last run stands.
            if (mean || (run.run_type == Run::RT_Iteration && !means_.count(name))) {
                // The adjusted time is in the benchmark's own unit, so dividing by units per
                // second gives seconds: 250 us / 1e6 = 0.00025.
                Seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                if (mean)
                    means_.insert(name);
            }
        }
    }

private:
    std::set<std::string> means_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.Seconds.find("OpenAndSearch");
    const auto theirs = reporter.Seconds.find("IsoinfoList");
    const auto spawn = reporter.Seconds.find("SpawnBaseline");
    // A filter on the command line or a skip can leave either time out; that is not treated as an
    // error.
    if (ours == reporter.Seconds.end() || theirs == reporter.Seconds.end()) {
        std::printf("\nratio ours / isoinfo: not measured (run OpenAndSearch and IsoinfoList together)\n");
        return 0;
    }
    std::printf("\nImage: %d directories of %d files around PSP_GAME/SYSDIR (xorriso)\n", Directories,
                FilesPerDirectory);
    std::printf("ours (ISOOpen + ISOSearch):   %9.1f us\n", ours->second * 1e6);
    std::printf("isoinfo -f (spawned):         %9.1f us\n", theirs->second * 1e6);
    std::printf("ratio ours / isoinfo:         %9.3f  (%s)\n", ours->second / theirs->second,
                ours->second < theirs->second ? "ours is faster" : "isoinfo is faster");
    // The baseline is optional, and must be below isoinfo's time to keep the divisor positive.
    // With ours 2000 us, isoinfo 5000 and spawn 1000, the ratio goes from 0.4 to 2000 / 4000 =
    // 0.5.
    if (spawn != reporter.Seconds.end() && theirs->second > spawn->second)
        std::printf("ratio ours / isoinfo without process start (%.1f us): %.3f\n", spawn->second * 1e6,
                    ours->second / (theirs->second - spawn->second));
    return 0;
}
