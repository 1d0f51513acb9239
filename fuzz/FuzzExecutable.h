// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The synthetic executable the table targets check their input against.

class TDocument;

// A scratch copy of the fixtures' executable, named after `tag`, opened for
// looking only, once a process.
const TDocument& ScratchExecutable(const char* tag);
