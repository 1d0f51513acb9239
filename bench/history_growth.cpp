// SPDX-License-Identifier: GPL-3.0-or-later
// What a long history costs: journals of 1, 100, 1,000 and 10,000
// transactions, small (one record each) and large (an import of ~1,400
// records each), and the time and peak memory of an open for looking, the
// history (all of it, and its newest 10), an import of ~1,400 records, an
// undo and a patch of the whole file on each, printed as ratios to the same
// command on a one-transaction journal. Every command runs in a process of
// its own, so that each peak is its own.
//
//   history_growth           the full run (a few minutes; journals up to ~200 MB)
//   history_growth --smoke   1 and 100 small, 1 and 10 large, once each (seconds)
//   history_growth run OP DIR
//                           one command on DIR/game.bin; prints the time in
//                           ms and the peak resident memory in KiB
//   history_growth make DIR COUNT small|large
//                           writes DIR/game.bin with a journal of COUNT
//                           transactions, to time whole commands on by hand
//                           (quarnel-tables diff, history --last 10, ...)

#include "data/GameData.h"
#include "data/History.h"
#include "data/Journal.h"
#include "data/Schema.h"
#include "data/Tables.h"
#include "document/Document.h"
#include "tests/fixtures/ExeBuilder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> ImportTables = {"jp", "skills", "items"};

// Every record of the tables with its first field's lowest bit flipped.
TImportPlan FlipPlan(const TGameData& data, const std::vector<std::string>& tables)
{
    TImportPlan plan;
    for (const TTableDef& table : Schema()) {
        if (std::find(tables.begin(), tables.end(), table.Key) == tables.end())
            continue;
        for (int id = table.FirstId; id <= table.LastId; ++id)
            for (const TPartDef& part : table.Parts) {
                if (!part.Serves(id) || part.Fields.empty())
                    continue;
                const TFieldDef& field = part.Fields.front();
                const std::span<const uint8_t> stored = PartUnit(&data, part, id);
                std::vector<uint8_t> unit(stored.begin(), stored.end());
                StoreField(field, unit, ReadField(field, stored) ^ 1);
                plan.Units.push_back({&table, &part, id, std::move(unit)});
                break;
            }
    }
    return plan;
}

std::unique_ptr<TDocument> Open(const fs::path& file, TFileStore::TAccess access)
{
    TOpenRequest request;
    request.Path = file;
    request.BaseOffset = 0;
    request.Access = access;
    TStatus status;
    std::unique_ptr<TDocument> document = TDocument::Open(request, &status);
    if (!document) {
        std::fprintf(stderr, "cannot open %s: %s\n", file.c_str(), status.Reason().c_str());
        std::exit(1);
    }
    return document;
}

// ---- one command, in a process of its own ----

int RunOne(const std::string& op, const fs::path& dir)
{
    const fs::path file = dir / "game.bin";
    const auto start = std::chrono::steady_clock::now();
    size_t seen = 0;
    if (op == "open") {
        seen = Open(file, TFileStore::TAccess::ReadOnly)->TransactionCount();
    } else if (op == "history" || op == "history-last") {
        const auto document = Open(file, TFileStore::TAccess::ReadOnly);
        // As quarnel-tables lists them: one change read at a time.
        const uint64_t count = document->TransactionCount();
        const uint64_t from = op == "history" ? 1 : count - std::min<uint64_t>(count, 10) + 1;
        for (uint64_t t = from; t <= count; ++t)
            if (const std::optional<TTransaction> change = document->Transaction(t))
                for (const TRecordChange& record : RecordChanges(*change))
                    seen += record.Fields.size() + 1;
    } else if (op == "import") {
        const auto document = Open(file, TFileStore::TAccess::ReadWrite);
        if (TStatus imported = document->Import(FlipPlan(document->Data(), ImportTables)); !imported) {
            std::fprintf(stderr, "import: %s\n", imported.Reason().c_str());
            return 1;
        }
        seen = document->TransactionCount();
    } else if (op == "patch") {
        const auto document = Open(file, TFileStore::TAccess::ReadOnly);
        int64_t bytes = 0;
        if (TStatus written = document->ExportPatch(dir / "out.xdelta", TPatchScope::WholeFile, true, &bytes);
            !written) {
            std::fprintf(stderr, "patch: %s\n", written.Reason().c_str());
            return 1;
        }
        seen = static_cast<size_t>(bytes);
    } else if (op == "undo") {
        const auto document = Open(file, TFileStore::TAccess::ReadWrite);
        if (TStatus undone = document->Undo(); !undone) {
            std::fprintf(stderr, "undo: %s\n", undone.Reason().c_str());
            return 1;
        }
        seen = document->TransactionCount();
    } else {
        std::fprintf(stderr, "unknown command %s\n", op.c_str());
        return 2;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // VmHWM: the peak of this program's own memory (getrusage's maximum
    // also counts the forking parent's, which exec keeps).
    long peak = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            peak = std::atol(line.c_str() + 6);
    std::printf("%.3f %ld %zu\n", ms, peak, seen);
    return 0;
}

struct TMeasure {
    double Ms = 0;
    long RssKiB = 0;
};

TMeasure RunChild(const std::string& op, const fs::path& dir)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "history_growth", "run", op.c_str(), dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    TMeasure m;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(text.c_str(), "%lf %ld", &m.Ms, &m.RssKiB) != 2) {
        std::fprintf(stderr, "%s in %s failed\n", op.c_str(), dir.c_str());
        std::exit(1);
    }
    return m;
}

// ---- the journals ----

// The template: one transaction as the program writes it (an import of the
// tables, or one record), with the file as after it.
TTransaction MakeTemplate(const fs::path& file, bool large)
{
    fixtures::TExeImage exe;
    if (!exe.WriteTo(file))
        std::exit(1);
    const auto document = Open(file, TFileStore::TAccess::ReadWrite);
    TImportPlan plan = FlipPlan(document->Data(), large ? ImportTables : std::vector<std::string>{"jobs"});
    if (!large)
        plan.Units.resize(1);
    if (TStatus imported = document->Import(plan); !imported) {
        std::fprintf(stderr, "template: %s\n", imported.Reason().c_str());
        std::exit(1);
    }
    return *document->LastTransaction();
}

// A journal of `count` transactions going back and forth between the
// template's old and new bytes, with the file as the last one left it.
void WriteHistory(const fs::path& dir, const TTransaction& model, const std::vector<uint8_t>& before,
                  const std::vector<uint8_t>& after, int count)
{
    fs::create_directories(dir);
    const fs::path file = dir / "game.bin";
    {
        const std::vector<uint8_t>& bytes = count % 2 == 1 ? after : before;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // As the program's appends write it, checkpoints and all.
    std::ofstream journal(JournalPathFor(file), std::ios::binary);
    TJournalEncoder encoder(static_cast<int64_t>(before.size()), 0);
    TTransaction back = model;
    for (TJournalEntry& entry : back.Entries)
        for (TJournalPiece& piece : entry.Pieces)
            std::swap(piece.Old, piece.New);
    for (int k = 1; k <= count; ++k) {
        TTransaction t = k % 2 == 1 ? model : back;
        t.Sequence = static_cast<uint64_t>(k);
        t.TimeMs = model.TimeMs + k;
        const std::vector<uint8_t> bytes = encoder.Next(t);
        journal.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The template's transaction with the file before and after it; the
// scratch file's journal is removed.
struct TTemplate {
    TTransaction Change;
    std::vector<uint8_t> Before, After;
};
TTemplate MakeTemplateFiles(const fs::path& scratch, bool large)
{
    fixtures::TExeImage exe;
    exe.WriteTo(scratch);
    TTemplate made;
    made.Before = ReadAll(scratch);
    made.Change = MakeTemplate(scratch, large);
    made.After = ReadAll(scratch);
    fs::remove(JournalPathFor(scratch));
    return made;
}

// The copies made durable first, as the program's own files are: otherwise
// the command's first sync of the journal writes the whole copy out, and a
// long journal's copy is measured, not the command.
void CopyTo(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    for (const char* name : {"game.bin", "game.bin.quarnel-journal"}) {
        fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
        const int fd = open((to / name).c_str(), O_RDONLY);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "run") == 0)
        return RunOne(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "make") == 0) {
        const fs::path dir = argv[2];
        const int count = std::atoi(argv[3]);
        const bool large = std::strcmp(argv[4], "large") == 0;
        if (count < 1 || (!large && std::strcmp(argv[4], "small") != 0)) {
            std::fprintf(stderr, "usage: history_growth make DIR COUNT small|large\n");
            return 2;
        }
        fs::create_directories(dir);
        const TTemplate model = MakeTemplateFiles(dir / "template.bin", large);
        fs::remove(dir / "template.bin");
        WriteHistory(dir, model.Change, model.Before, model.After, count);
        return 0;
    }
    const bool smoke = argc == 2 && std::strcmp(argv[1], "--smoke") == 0;
    if (argc > 1 && !smoke) {
        std::fprintf(stderr, "usage: history_growth [--smoke]\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("quarnel-history-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    const int repeats = smoke ? 1 : 3;
    const std::vector<std::string> ops = {"open", "history", "history-last", "import", "undo", "patch"};

    for (const bool large : {false, true}) {
        const std::vector<int> counts = smoke   ? std::vector<int>{1, large ? 10 : 100}
                                        : large ? std::vector<int>{1, 100, 300, 1000}
                                                : std::vector<int>{1, 100, 1000, 10000};
        const TTemplate made = MakeTemplateFiles(root / "template.bin", large);
        const TTransaction& model = made.Change;
        const std::vector<uint8_t>&before = made.Before, &after = made.After;

        std::printf("\n%s transactions (%zu records each)\n", large ? "large" : "small", model.Entries.size());
        std::printf("%8s %10s", "count", "journal");
        for (const std::string& op : ops)
            std::printf(" %31s", op.c_str());
        std::printf("\n");
        std::map<std::string, TMeasure> base;
        for (const int count : counts) {
            const fs::path dir = root / ((large ? "large-" : "small-") + std::to_string(count));
            WriteHistory(dir, model, before, after, count);
            const double journalMb = static_cast<double>(fs::file_size(JournalPathFor(dir / "game.bin"))) / (1 << 20);
            std::printf("%8d %8.1fMB", count, journalMb);
            for (const std::string& op : ops) {
                std::vector<TMeasure> runs;
                for (int r = 0; r < repeats; ++r) {
                    const fs::path work = root / "work";
                    CopyTo(dir, work);
                    runs.push_back(RunChild(op, work));
                }
                std::sort(runs.begin(), runs.end(), [](const TMeasure& a, const TMeasure& b) { return a.Ms < b.Ms; });
                const TMeasure m = runs[runs.size() / 2];
                if (count == 1)
                    base[op] = m;
                const TMeasure& b = base[op];
                std::printf(" %8.1fms %5.1fx %7ldK %4.2fx", m.Ms, m.Ms / b.Ms, m.RssKiB,
                            static_cast<double>(m.RssKiB) / static_cast<double>(b.RssKiB));
            }
            std::printf("\n");
            std::fflush(stdout);
            fs::remove_all(dir);
        }
    }
    fs::remove_all(root);
    return 0;
}
