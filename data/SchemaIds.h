// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The id ranges the table declarations and the id rules share (inside the
// schema's sources only; callers ask Schema.h's id rules).

#include "data/Schema.h"

#include <array>
#include <cstddef>

namespace SchemaIds {

// The short learn tables of the monster skill sets.
constexpr int FirstMonsterSet = 176;
constexpr int LastMonsterSet = 223;
constexpr int LastSkillSet = 226;
constexpr int LastSkillId = 509;

// First skill id of each kind, in TSkillKind order; a kind ends where the
// next begins, the last at LastSkillId.
constexpr std::array<int, static_cast<size_t>(TSkillKind::Count)> FirstSkillOfKind = {0, 368, 382, 394, 406, 414, 422};

}  // namespace SchemaIds
