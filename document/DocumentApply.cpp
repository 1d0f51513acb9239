// SPDX-License-Identifier: GPL-3.0-or-later
// The document's side of other people's mods: the original file as a view,
// reading a mod against it, the merge's preview and the one transaction that
// takes the chosen rows in.

#include "document/Document.h"

#include "base/FileIO.h"
#include "data/TextEncoding.h"
#include "data/patch/ChangeSet.h"
#include "iso/ISO9660.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

// The most of a patch's own text the preview shows.
constexpr size_t MaxShownDescription = 300;

// Bytes laid over a view, at positions of the file.
struct TOverlay {
    // Positions count from the start of the whole file, not of the executable.
    int64_t Offset = 0;
    // A span owns nothing, so whatever holds these bytes has to outlive the overlay.
    std::span<const uint8_t> Bytes;
};

// Copies into `out`, which stands for the file from `at` on, the parts of the overlays that fall
// inside it; other bytes of `out` stay as they were. Overlays {10, 4 bytes} and {20, 2 bytes} laid
// at 12 over 10 bytes fill out[0..1] and out[8..9]. The overlays must be sorted and disjoint, so
// that their ends ascend too and the binary search holds.
void Lay(std::span<const TOverlay> overlays, int64_t at, std::span<uint8_t> out)
{
    const int64_t end = at + static_cast<int64_t>(out.size());
    // The overlays are sorted by position: start at the first that may reach `at`.
    auto first = std::lower_bound(overlays.begin(), overlays.end(), at, [](const TOverlay& o, int64_t pos) {
        return o.Offset + static_cast<int64_t>(o.Bytes.size()) <= pos;
    });
    for (auto o = first; o != overlays.end() && o->Offset < end; ++o) {
        const int64_t from = std::max(at, o->Offset);
        const int64_t to = std::min(end, o->Offset + static_cast<int64_t>(o->Bytes.size()));
        for (int64_t p = from; p < to; ++p)
            out[static_cast<size_t>(p - at)] = o->Bytes[static_cast<size_t>(p - o->Offset)];
    }
}

// A view over a shared handle: the file, then layers of bytes over it in
// order (each layer's runs sorted and disjoint).
struct TLayeredView {
    std::shared_ptr<TFile> File;
    int64_t Size = 0;
    std::vector<std::vector<TOverlay>> Layers;
    std::vector<std::shared_ptr<const void>> Keep;  // what the overlays point into

    bool Read(int64_t at, std::span<uint8_t> out) const
    {
        // Bounds are checked against the file's size, so an overlay past the end never makes the
        // file longer.
        if (at < 0 || at + static_cast<int64_t>(out.size()) > Size || !File->ReadExactAt(at, out).Ok())
            return false;
        // A later layer wins where two cover the same byte.
        for (const std::vector<TOverlay>& layer : Layers)
            Lay(layer, at, out);
        return true;
    }
};

// The result points into `runs`, so the caller keeps that vector alive and unchanged as long as
// the overlays are used. `base` turns offsets within the executable into file positions.
std::vector<TOverlay> OverlayOf(const std::vector<TExeRun>& runs, int64_t base)
{
    std::vector<TOverlay> overlays;
    for (const TExeRun& run : runs)
        overlays.push_back({base + run.ExeOffset, run.Bytes});
    std::sort(overlays.begin(), overlays.end(),
              [](const TOverlay& a, const TOverlay& b) { return a.Offset < b.Offset; });
    return overlays;
}

// The reader holds the view by shared pointer, so the source can be copied and can outlive the
// function that made it. A negative `size` means the whole view.
TPatchSource SourceOf(std::shared_ptr<const TLayeredView> view, int64_t start = 0, int64_t size = -1)
{
    TPatchSource source;
    source.Size = size < 0 ? view->Size : size;
    source.Read = [view, start](int64_t offset, std::span<uint8_t> out) { return view->Read(start + offset, out); };
    return source;
}

TStatus LoadTables(const TPatchSource& source, int64_t base, TGameData* data, bool* unconverted)
{
    data->BaseOffset = base;
    // Turns the source's plain yes or no into a status that names the position. It refers to
    // `source` by reference, which is enough because it is used only during this load.
    const TImageReader read = [&source](int64_t pos, std::span<uint8_t> out) {
        return source.Read(pos, out)
                   ? TStatus::Success()
                   : TStatus::Failure(TReason::IoError, "reading at " + std::to_string(pos) + " failed");
    };
    return LoadGameData(read, source.Size, *data, unconverted);
}

// The tables in the form the merge compares them in: converted.
TStatus LoadConverted(const TPatchSource& source, int64_t base, TGameData* data)
{
    bool unconverted = false;
    if (TStatus loaded = LoadTables(source, base, data, &unconverted); !loaded)
        return loaded;
    // Both sides of a comparison go through this, so the conversion itself does not show up as a
    // difference between them.
    if (unconverted)
        ConvertInCopy(*data);
    return TStatus::Success();
}

std::string NameOnly(const std::string& name) { return std::filesystem::path(name).filename().string(); }

// Where the files of a disc image lie, for naming bytes outside the tables.
struct TImageFile {
    int64_t First = 0, End = 0;
    std::string Path;
};

std::vector<TImageFile> ImageFiles(const std::filesystem::path& path)
{
    std::vector<TImageFile> files;
    std::unique_ptr<TISOImage> image = ISOOpen(path);
    // An image that cannot be opened gives an empty list; regionOf in PlanApply then falls back to
    // its general name.
    if (!image)
        return files;
    ISOSearch(*image, {}, [&](const std::string& dir, uint64_t, const TISOEntry& entry, uint32_t blockSize) {
        // The extent counts blocks: extent 100 with blocks of 2048 bytes starts at 204800.
        // Widening before the multiplication keeps large images from overflowing 32 bits.
        const int64_t first = int64_t{ISOEntryExtent(entry)} * blockSize;
        files.push_back({first, first + ISOEntryDataLength(entry), dir + ISOEntryName(entry)});
        return 0;
    });
    ISOClose(image);
    // regionOf in PlanApply searches this list by halves and needs it ordered by start.
    std::sort(files.begin(), files.end(), [](const TImageFile& a, const TImageFile& b) { return a.First < b.First; });
    return files;
}

}  // namespace

TPatchSource TDocument::CurrentSource() const
{
    auto view = std::make_shared<TLayeredView>();
    TStatus status;
    view->File = std::make_shared<TFile>(TFile::Open(FileName(), TOpenMode::ReadShared, &status));
    if (!status || !view->File->Size(&view->Size).Ok())
        view->Size = 0;  // every read fails
    // The runs are put on the heap and into Keep because the layer's overlays point into them
    // after this function has returned.
    auto settled = std::make_shared<std::vector<TExeRun>>(store_->SettledView());
    view->Layers.push_back(OverlayOf(*settled, BaseOffset()));
    view->Keep.push_back(settled);
    return SourceOf(view);
}

// Lays the oldest bytes the journal knows over the current view, so positions the journal does not
// cover read as they are now.
TPatchSource TDocument::OriginalSource() const
{
    TPatchSource current = CurrentSource();
    auto oldest = std::make_shared<std::vector<TExeRun>>(Journal().Oldest());
    auto layer = std::make_shared<std::vector<TOverlay>>(OverlayOf(*oldest, BaseOffset()));
    TPatchSource original;
    original.Size = current.Size;
    // `oldest` is not used in the body, but it must be captured: `layer` points into its bytes.
    original.Read = [current, oldest, layer](int64_t offset, std::span<uint8_t> out) {
        if (!current.Read(offset, out))
            return false;
        Lay(*layer, offset, out);
        return true;
    };
    return original;
}

// Compares values, not steps: a field that was changed and then set back does not appear.
std::vector<TFieldDifference> TDocument::NetChanges() const
{
    TGameData original;
    if (!LoadConverted(OriginalSource(), BaseOffset(), &original))
        return {};
    return CompareTables(original, *data_, names_);
}

TStatus TDocument::ExportChangeSet(const std::filesystem::path& out, bool replace, size_t* fields) const
{
    // Zeroed first, so that any failure below leaves a count of 0; the real count is set only once
    // the file is written.
    if (fields)
        *fields = 0;
    // The output is checked before the tables are loaded and compared, so a refused path costs no
    // work.
    if (TStatus placed = CheckOutput(out, replace, "change set"); !placed)
        return placed;
    const std::vector<TFieldDifference> changes = NetChanges();
    // Written new and renamed over: never through a link, and an old change
    // set stays whole until the new one is.
    if (TStatus written = WriteFileReplacing(out, ChangeSetCsv(changes)); !written)
        return written;
    if (fields)
        *fields = changes.size();
    return {};
}

// A change set is read as it is. A patch is decoded against the original file, and the tables
// before and after it are then compared, so the document's own edits are not taken for the mod's.
TStatus TDocument::ReadMod(const std::string& name, std::span<const uint8_t> bytes, TMod* mod) const
{
    *mod = TMod{};
    mod->Name = NameOnly(name);
    if (IsChangeSet(bytes))
        return ReadChangeSet(mod->Name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             mod);
    mod->Format = DetectPatchFormat(bytes);
    if (mod->Format == TPatchFormat::Unknown)
        return TStatus::Failure(
            TReason::MalformedPatch,
            mod->Name + ": neither a patch of a known format (VCDIFF, PPF, IPS, BPS) nor a change set");

    const TPatchSource original = OriginalSource();
    // Size 0 is how CurrentSource hands on a file it could not open or measure.
    if (original.Size == 0)
        return TStatus::Failure(TReason::IoError, "the file cannot be read: " + FileName().string());
    const int64_t base = BaseOffset();
    TGameData raw;
    bool unconverted = false;
    // Loaded without converting, because PoachConversion below works from the tables as they were
    // stored.
    if (TStatus loaded = LoadTables(original, base, &raw, &unconverted); !loaded)
        return loaded;
    // The original as the first-open conversion leaves it: a patch made on
    // a converted copy was made from that.
    auto conversion = std::make_shared<std::vector<TExeRun>>();
    // An original that is already converted leaves the list empty, and the loop over the variants
    // then skips the second one.
    if (unconverted)
        for (const TJournalEntry& entry : PoachConversion(raw))
            for (const TJournalPiece& piece : entry.Pieces)
                conversion->push_back({piece.ExeOffset, piece.New});
    auto conversionLayer = std::make_shared<std::vector<TOverlay>>(OverlayOf(*conversion, base));
    TPatchSource converted = original;
    // As in OriginalSource, `conversion` is captured only to keep the bytes under the layer alive.
    converted.Read = [original, conversion, conversionLayer](int64_t offset, std::span<uint8_t> out) {
        if (!original.Read(offset, out))
            return false;
        Lay(*conversionLayer, offset, out);
        return true;
    };

    // Where it may fit: the executable inside a disc image, or the whole file.
    struct TScope {
        int64_t Start, Size;
        bool Executable;
    };
    std::vector<TScope> scopes;
    // For a bare executable both scopes would be the same bytes, so only the whole-file one is
    // tried.
    const bool bare = base == 0 && original.Size == ExecutableSize;
    if (!bare)
        scopes.push_back({base, ExecutableSize, true});
    scopes.push_back({0, original.Size, false});

    TDecodedPatch decoded;
    const TPatchSource* from = nullptr;
    const TScope* fit = nullptr;
    TStatus refused;
    // Up to four attempts, the first fit winning: the executable as original, then as converted,
    // then the whole file in the same two forms.
    for (const TScope& scope : scopes) {
        for (const TPatchSource* variant : std::initializer_list<const TPatchSource*>{&original, &converted}) {
            if (variant == &converted && conversion->empty())
                continue;
            TPatchSource source;
            source.Size = scope.Size;
            // The patch counts from the start of its scope, so its offset 0 is file position
            // scope.Start. Holding `scope` by reference works because `scopes` no longer grows.
            source.Read = [variant, &scope](int64_t offset, std::span<uint8_t> out) {
                return variant->Read(scope.Start + offset, out);
            };
            TDecodedPatch attempt;
            TStatus status = DecodePatch(bytes, source, &attempt);
            // Decoding without an error is not enough: the result must have exactly the scope's
            // size, since the patched view below keeps the source's size and positions.
            if (status && attempt.TargetSize != scope.Size)
                status = TStatus::Failure(TReason::PatchMismatch,
                                          "the patch is for another file: it makes a file of " +
                                              std::to_string(attempt.TargetSize) + " bytes, and " +
                                              (scope.Executable ? "the executable has " : "this file has ") +
                                              std::to_string(scope.Size));
            if (status) {
                decoded = std::move(attempt);
                from = variant;
                fit = &scope;
                break;
            }
            // The first refusal says most: the executable's, or the file's own.
            if (refused.Ok() || (refused.Code() != TReason::PatchMismatch && status.Code() == TReason::PatchMismatch))
                refused = status;
        }
        if (fit)
            break;
    }
    // The whole-file scope is always tried with the original, so `refused` holds a real failure
    // here.
    if (!fit)
        return refused.Within(mod->Name);
    mod->Checked = decoded.Check == TSourceCheck::Matched;
    mod->Executable = fit->Executable;
    mod->ConvertedSource = from == &converted;
    mod->Description = ShowableText(decoded.Description, MaxShownDescription);

    // Theirs: the source with the patch's runs laid over it.
    std::vector<TPatchRun> runs = std::move(decoded.Changes);
    // From scope positions to file positions: with the executable at 0x1000, a run at 0x10 moves
    // to 0x1010. This must come before the overlays are built, as they copy the offset.
    for (TPatchRun& run : runs)
        run.Offset += fit->Start;
    std::vector<TOverlay> theirsLayer;
    // The overlays point into `runs`, which must not change from here on. Lay also relies on the
    // decoder giving sorted, disjoint runs, as DecodeAndCheck in the fuzz targets tests.
    for (const TPatchRun& run : runs)
        theirsLayer.push_back({run.Offset, run.Bytes});
    const TPatchSource& source = *from;
    TPatchSource theirsSource;
    theirsSource.Size = source.Size;
    // Holds locals by reference, so this source must not leave the function.
    theirsSource.Read = [&source, &theirsLayer](int64_t offset, std::span<uint8_t> out) {
        if (!source.Read(offset, out))
            return false;
        Lay(theirsLayer, offset, out);
        return true;
    };
    TGameData baseTables, theirsTables;
    if (TStatus loaded = LoadConverted(source, base, &baseTables); !loaded)
        return loaded;
    // Only this failure carries the mod's name: the unpatched source loaded just before, so the
    // patch's bytes are the cause.
    if (TStatus loaded = LoadConverted(theirsSource, base, &theirsTables); !loaded)
        return loaded.Within(mod->Name);
    return ModChanges(baseTables, theirsTables, runs, source.Read, mod);
}

TApplyPlan TDocument::PlanApply(std::vector<TMod> mods) const
{
    const TPatchSource current = CurrentSource();
    const int64_t base = BaseOffset();
    std::vector<TImageFile> files;
    // A bare executable has no other files to name.
    if (!(base == 0 && current.Size == ExecutableSize))
        files = ImageFiles(FileName());
    auto regionOf = [&](int64_t pos) -> std::string {
        // Asked before the file list, because in a disc image the executable is itself one of the
        // listed files.
        if (pos >= base && pos < base + ExecutableSize)
            return "executable code";
        // Finds the first file starting after `pos`; the one before it is the only candidate. With
        // files at 100–200 and 300–400, 150 lies in the first, while 250 is past its end and gets
        // the general name.
        auto file = std::upper_bound(files.begin(), files.end(), pos,
                                     [](int64_t p, const TImageFile& f) { return p < f.First; });
        if (file != files.begin() && pos < std::prev(file)->End)
            return std::prev(file)->Path;
        return "disc image";
    };
    return PlanMerge(std::move(mods), *data_, names_, current.Read, regionOf);
}

// Everything up to Begin only checks and gathers, so a refusal there leaves the tables and the
// file untouched. Then units, switches and loose bytes are written in one transaction.
TStatus TDocument::Apply(const TApplyPlan& plan, uint64_t* sequence)
{
    if (sequence)
        *sequence = 0;
    if (TStatus writable = Writable(); !writable)
        return writable;
    if (const int open = plan.OpenConflicts(); open > 0)
        return TStatus::Refusal(TRefusal::ConflictsOpen,
                                std::to_string(open) + " conflict(s) have no side chosen; nothing was written",
                                static_cast<uint64_t>(open));
    const auto stale = [](const std::string& what) {
        return TStatus::Failure(TReason::ChangedOnDisk,
                                what + " is no longer what the preview showed; nothing was written");
    };
    // The fields of a unit are stored into one copy of it, then written once.
    struct TUnitKey {
        const TPartDef* Part;
        int Id;
        auto operator<=>(const TUnitKey&) const = default;
    };
    std::map<TUnitKey, std::vector<uint8_t>> units;
    // The map sorts by pointer, which can differ from run to run; this list keeps the order of the
    // plan's rows for writing.
    std::vector<TUnitKey> order;
    std::vector<std::pair<const TSwitchDef*, bool>> switches;
    const TTableDef* columnsOf = nullptr;
    std::vector<TTableColumn> columns;
    for (const TApplyRow& row : plan.Rows) {
        if (!row.Changes() || !row.Table)
            continue;
        // The columns are rebuilt only when the table changes from one row to the next.
        if (row.Table != columnsOf) {
            columns = TableColumns(*row.Table);
            columnsOf = row.Table;
        }
        const TTableColumn& column = columns[row.Column];
        const std::string what = row.Table->Key + " " + row.IdText + " " + row.Key;
        const int value = row.Offers[static_cast<size_t>(row.Chosen)].Value;
        // The preview may be older than the tables; a value that has moved since stops the whole
        // plan.
        if (ReadCell(*data_, *row.Table, column, row.Id) != row.NowValue)
            return stale(what);
        if (column.Switch) {
            switches.emplace_back(column.Switch, value != 0);
            continue;
        }
        const TPartDef* part = nullptr;
        const TFieldDef* field = nullptr;
        // A column can be served by several parts; the first one that has the field and serves
        // this id is used.
        for (size_t p = 0; p < column.PartFields.size() && !part; ++p)
            if (column.PartFields[p] && row.Table->Parts[p].Serves(row.Id)) {
                part = &row.Table->Parts[p];
                field = column.PartFields[p];
            }
        if (!part)
            return stale(what);
        // Two rows for different fields of one unit share one copy: the first row fetches the
        // stored bytes, the second adds to them. Separate copies would each write back the other's
        // old value.
        auto [at, added] = units.try_emplace({part, row.Id});
        if (added) {
            const std::span<const uint8_t> stored = PartUnit(data_.get(), *part, row.Id);
            at->second.assign(stored.begin(), stored.end());
            order.push_back({part, row.Id});
        }
        StoreField(*field, at->second, value);
    }

    std::vector<std::string> names;
    for (const TMod& mod : plan.Mods)
        names.push_back(mod.Name);
    if (TStatus begun = store_->Begin(TChangeKind::Apply); !begun)
        return begun;
    store_->NameMods(std::move(names));
    // Each failure between Begin and Commit has to go through this, so that the open transaction
    // is given up.
    auto fail = [this](TStatus status) {
        Abandon();
        return status;
    };
    for (const TUnitKey& key : order)
        if (TStatus written = WritePart(data_.get(), *key.Part, key.Id, units[key]); !written)
            return fail(written);
    // Switches come after the units: those copies were taken before any write, and writing one
    // later would put old bytes back wherever it overlaps a switch.
    for (const auto& [sw, on] : switches)
        if (TStatus written = sw->Set(data_.get(), on); !written)
            return fail(written);
    // Bytes outside the tables, anywhere in the file, in units the journal
    // holds with ease: those of the executable under "Apply", those elsewhere
    // in a disc image (its own tables, its other files) under "disc".
    constexpr int64_t UnitBytes = 1 << 20;
    for (const TApplyRow& row : plan.Rows) {
        if (!row.Changes() || row.Table)
            continue;
        const std::vector<uint8_t>& chosen = row.Offers[static_cast<size_t>(row.Chosen)].Bytes;
        // A row of 2621440 bytes becomes two pieces of 1048576 and one of 524288.
        for (int64_t done = 0; done < row.Length; done += UnitBytes) {
            const int64_t length = std::min(UnitBytes, row.Length - done);
            // Relative to the executable, and negative for bytes ahead of it in a disc image: base
            // 1000 and row offset 400 give -600.
            const int64_t exeOffset = row.Offset - BaseOffset() + done;
            TJournalPiece piece{exeOffset, std::vector<uint8_t>(static_cast<size_t>(length)), {}};
            if (TStatus read = store_->ReadCurrent(exeOffset, piece.Old); !read)
                return fail(read);
            // The bytes just read serve twice: as the check against the preview and as the old
            // side of the journal entry.
            if (!std::equal(piece.Old.begin(), piece.Old.end(), row.NowBytes.begin() + done))
                return fail(stale("the file's bytes at " + std::to_string(row.Offset + done)));
            piece.New.assign(chosen.begin() + done, chosen.begin() + done + length);
            TJournalEntry entry;
            // A piece that crosses either edge of the executable counts as outside.
            const bool inExecutable = exeOffset >= 0 && exeOffset + length <= ExecutableSize;
            entry.Key = inExecutable ? "Apply" : DiscBytesKey;
            entry.UnitOffset = exeOffset;
            entry.UnitLength = static_cast<uint32_t>(length);
            entry.Pieces.push_back(std::move(piece));
            if (TStatus staged = store_->Stage(std::move(entry)); !staged)
                return fail(staged);
        }
    }
    return Commit(sequence);
}
