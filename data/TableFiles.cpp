// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/TableFiles.h"

#include "base/FileIO.h"

#include <algorithm>
#include <set>
#ifdef _WIN32
#include <fstream>
#endif

namespace fs = std::filesystem;

#ifdef _WIN32
// A spreadsheet program keeps the file it has open for writing: reading
// beside it needs every sharing mode, which the runtime's streams ask for.
// There is no FIFO under a folder's names here (pipes live in \\.\pipe\).
TStatus ReadTableFile(const fs::path& path, std::string* bytes)
{
    bytes->clear();
    if (TStatus device = CheckDeviceNames(path); !device)
        return device.Within("cannot read " + path.string());
    const fs::path system = SystemPath(path);  // long paths too
    std::error_code error;
    if (!fs::is_regular_file(system, error))
        return TStatus::Failure(
            error ? TReason::NotFound : TReason::NotRegularFile,
            "cannot read " + path.string() + ": " + (error ? error.message() : "it is not a regular file"));
    const uintmax_t size = fs::file_size(system, error);
    if (error)
        return TStatus::Failure("cannot read " + path.string() + ": " + error.message());
    if (size > static_cast<uintmax_t>(MaxTableFileSize))
        return TStatus::Failure("cannot read " + path.string() + ": it is " + std::to_string(size >> 20) +
                                " MB, larger than any table file (" + std::to_string(MaxTableFileSize >> 20) + " MB)");
    std::ifstream in(system, std::ios::binary);
    bytes->resize(static_cast<size_t>(size));
    in.read(bytes->data(), static_cast<std::streamsize>(size));
    if (!in || in.gcount() != static_cast<std::streamsize>(size))
        return TStatus::Failure(TReason::IoError, "cannot read " + path.string());
    return TStatus::Success();
}
#else
TStatus ReadTableFile(const fs::path& path, std::string* bytes)
{
    bytes->clear();
    TStatus status;
    // The mode of the program's own files: a regular file, opened without
    // waiting on a FIFO's writer.
    TFile file = TFile::Open(path, TOpenMode::ReadOwnShared, &status);
    if (!status && status.Code() == TReason::NotRegularFile && fs::is_symlink(path)) {
        // A link the user made to a table file is followed once.
        std::error_code error;
        const fs::path target = fs::canonical(path, error);
        if (!error)
            file = TFile::Open(target, TOpenMode::ReadOwnShared, &status);
    }
    if (!status)
        return status.Within("cannot read " + path.string());
    int64_t size = 0;
    if (status = file.Size(&size); !status)
        return status.Within("cannot read " + path.string());
    if (size > MaxTableFileSize)
        return TStatus::Failure("cannot read " + path.string() + ": it is " + std::to_string(size >> 20) +
                                " MB, larger than any table file (" + std::to_string(MaxTableFileSize >> 20) + " MB)");
    bytes->resize(static_cast<size_t>(size));
    if (status = file.ReadExactAt(0, std::span(reinterpret_cast<uint8_t*>(bytes->data()), bytes->size())); !status)
        return status.Within("cannot read " + path.string());
    return file.Close();
}
#endif

namespace {

// The entries of a folder by name: on Windows its regular files, through the
// file layer (long paths); elsewhere every entry, links to files included.
TStatus FolderNames(const fs::path& folder, std::vector<fs::path>* names)
{
    names->clear();
#ifdef _WIN32
    return ListFiles(folder, names);
#else
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names->push_back(it->path().filename());
    if (error)
        return TStatus::Failure(error.message());
    return TStatus::Success();
#endif
}

}  // namespace

TStatus ReadTableFolder(const fs::path& folder, std::vector<TTableFile>* files)
{
    files->clear();
    std::vector<fs::path> names, paths;
    if (TStatus listed = FolderNames(folder, &names); !listed)
        return TStatus::Failure(listed.Code(), "cannot read " + folder.string() + ": " + listed.Reason());
    for (const fs::path& name : names)
        if (name.extension() == ".csv")
            paths.push_back(folder / name);
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        std::string bytes;
        if (TStatus read = ReadTableFile(path, &bytes); !read)
            return read;
        // UTF-8 on every system (a Windows name need not fit its ANSI code page).
        const std::u8string name = path.filename().u8string();
        files->push_back({std::string(name.begin(), name.end()), std::move(bytes)});
    }
    return TStatus::Success();
}

TStatus WriteTableFiles(const fs::path& folder, std::span<const TTableFile> files, bool force)
{
    if (TStatus made = CreateFolders(folder); !made)
        return TStatus::Failure(made.Code(), "cannot create " + folder.string() + ": " + made.Reason());
    std::set<std::string> own;
    for (const TTableFile& file : files)
        own.insert(file.Name);
    // Entries of the folder: ours, a killed export's leftovers, and others.
    std::vector<fs::path> leftovers;
    uint64_t others = 0;
    std::vector<fs::path> entries;
    if (TStatus listed = FolderNames(folder, &entries); !listed)
        return TStatus::Failure(listed.Code(), "cannot read " + folder.string() + ": " + listed.Reason());
    for (const fs::path& entry : entries) {
        const std::u8string wide = entry.u8string();
        const std::string name(wide.begin(), wide.end());
        if (own.contains(name))
            continue;
        if (name.ends_with(NewFileSuffix) && own.contains(name.substr(0, name.size() - NewFileSuffix.size())))
            leftovers.push_back(folder / entry);
        else
            ++others;
    }
    if (others > 0 && !force)
        return TStatus::Refusal(TRefusal::FolderHoldsOtherFiles,
                                folder.string() + " holds " + std::to_string(others) + " other file" +
                                    (others == 1 ? "" : "s") + " than the export's; nothing was written",
                                others);
    for (const fs::path& leftover : leftovers)
        static_cast<void>(RemoveFile(leftover));
    for (const TTableFile& file : files)
        if (TStatus written = WriteFileReplacing(folder / file.Name, file.Text); !written)
            return written.Within("cannot write " + (folder / file.Name).string());
    return TStatus::Success();
}
