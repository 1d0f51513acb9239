// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The special page: the JP of each job level, three switches that patch the
// game code and one kill count, all shown at once. It has no list; it is
// shown again after every open attempt.

#include "ui/Binder.h"
#include "ui/Page.h"

#include <vector>

class QCheckBox;
class TSpinner;

class TSpecialPage : public TPage {
    Q_OBJECT
public:
    explicit TSpecialPage(TPageHost& host);

    // ShowSpecial: the values of the loaded data, or zeros and unticked boxes without data.
    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override { return true; }

protected:
    void Build() override;

private:
    // One binder per value (each is a unit of its own): the job levels in
    // order, then the kill count.
    std::vector<TBinder> values_;
    // The switches of the special table, in its order.
    std::vector<QCheckBox*> switches_;
};
