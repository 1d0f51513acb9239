// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game data module: the image of the executable's tables, their record
// layouts and bit helpers, the name tables and list maps, the file layer.

#include "data/Bits.h"
#include "base/FileIO.h"
#include "data/GameData.h"
#include "data/Names.h"
#include "data/Records.h"
#include "base/Status.h"
