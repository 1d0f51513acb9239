#pragma once
// The special page: the JP of each job level, three switches that patch the
// game code and one kill count, all shown at once. It has no list; it is
// shown again after every open attempt.

#include "ui/Page.h"

#include <array>

class QCheckBox;
class TSpinner;

class TSpecialPage : public TPage {
    Q_OBJECT
public:
    explicit TSpecialPage(TMain& main);

    // ShowSpecial: the values of the loaded data, or zeros and unticked boxes without data.
    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override { return true; }

protected:
    void Build() override;

private:
    static constexpr int JobLevels = 8;
    std::array<TSpinner*, JobLevels> udJL_{};
    QCheckBox* checkBF_ = nullptr;
    QCheckBox* checkY1_ = nullptr;
    QCheckBox* checkY2_ = nullptr;
    TSpinner* udDkKill_ = nullptr;
};
