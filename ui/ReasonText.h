// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window says about a failure: the reason code in the edition's
// language, with the detail where the code alone does not say enough.

#include "base/Status.h"

#include <QString>

QString ReasonText(const TStatus& status);
