// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzExecutable.h"

#include "FuzzSupport.h"

#include "document/Document.h"
#include "tests/fixtures/ExeBuilder.h"

#include <memory>

// Builds the fixtures' executable in a scratch file and opens it read-only on the first call;
// later calls return that same document, whatever tag they pass. If writing or opening fails,
// Violated ends the process, so the reference is always to an opened document.
const TDocument& ScratchExecutable(const char* tag)
{
    static const std::unique_ptr<TDocument> document = [tag] {
        const std::filesystem::path& file = ScratchFile(tag);
        if (!fixtures::TExeImage().WriteTo(file))
            Violated("cannot write the scratch executable");
        TOpenRequest request;
        request.Path = file;
        request.Access = TFileStore::TAccess::ReadOnly;
        std::unique_ptr<TDocument> opened = TDocument::Open(request, nullptr);
        if (!opened)
            Violated("cannot load the scratch executable");
        return opened;
    }();
    return *document;
}
