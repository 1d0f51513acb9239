#include "ui/pages/SpecialPage.h"

#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/MainFrm.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>

namespace {

constexpr int Margin = 8;
constexpr int RowHeight = 20;
constexpr int MaxJobLevelJp = 9999;

void SetTicked(QCheckBox* box, bool ticked)
{
    const QSignalBlocker quiet(box);
    box->setChecked(ticked);
}

}  // namespace

TSpecialPage::TSpecialPage(TMain& main) : TPage(main, "SheetSpecial") {}

void TSpecialPage::Build()
{
    // The JP of the eight job levels, in one row under their caption.
    auto* jpCaption = new QLabel(tr("职业升级所需Jp"), this);
    jpCaption->setGeometry(Margin, Margin, 300, RowHeight);
    constexpr int LevelWidth = 84, SpinnerWidth = 64;
    constexpr int LevelTop = Margin + RowHeight + 2;
    for (int n = 1; n <= JobLevels; ++n) {
        const int x = Margin + (n - 1) * LevelWidth;
        auto* spinner = new TSpinner(QString("UDJL%1").arg(n), QString("EditJL%1").arg(n), 0, MaxJobLevelJp, this);
        spinner->setGeometry(x, LevelTop + RowHeight, SpinnerWidth, RowHeight);
        auto* label = new QLabel(QString("Lv%1").arg(n), this);
        label->setGeometry(x, LevelTop, SpinnerWidth, RowHeight);
        label->setBuddy(spinner);
        udJL_[static_cast<size_t>(n - 1)] = spinner;
    }

    // The switches change nothing until Write.
    constexpr int SwitchesTop = LevelTop + 2 * RowHeight + 14;
    const QString switchTexts[] = {tr("Brave过低/Faith过高不警告不离队"), tr("洋葱剑士可获得经验"),
                                   tr("真洋葱剑士可获得经验")};
    const char* switchNames[] = {"CheckBF", "CheckY1", "CheckY2"};
    QCheckBox** switches[] = {&checkBF_, &checkY1_, &checkY2_};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QCheckBox(switchTexts[i], this);
        box->setObjectName(switchNames[i]);
        // As wide as its caption: a click beside the text does not tick it.
        box->setGeometry(Margin, SwitchesTop + i * (RowHeight + 4), box->sizeHint().width(), RowHeight);
        *switches[i] = box;
    }

    constexpr int KillTop = SwitchesTop + 3 * (RowHeight + 4) + 10;
    auto* killCaption = new QLabel(tr("暗黑骑士升级所需杀人数"), this);
    killCaption->setGeometry(Margin, KillTop, 150, RowHeight);
    udDkKill_ = new TSpinner("UDDkKill", "EditDKKill", 0, 255, this);
    udDkKill_->setGeometry(Margin + 150, KillTop, 56, RowHeight);
    killCaption->setBuddy(udDkKill_);
}

void TSpecialPage::ShowRecord()
{
    // Without data every getter gives 0: the page shows zeros and unticked boxes.
    const TGameData* data = main_.Data();
    for (int n = 0; n < JobLevels; ++n)
        udJL_[static_cast<size_t>(n)]->SetPosition(GetJobLevelJp(data, n));  // above 9999: shown as 9999
    SetTicked(checkBF_, GetBraveFaithFlag(data) == 1);
    SetTicked(checkY1_, GetExpFlag1(data) == 1);
    SetTicked(checkY2_, GetExpFlag2(data) == 1);
    udDkKill_->SetPosition(GetDkKillCount(data));
}

TStatus TSpecialPage::WriteRecord()
{
    TGameData* data = main_.Data();
    if (!data)
        return TStatus::Failure("no file is loaded");
    // Each setter writes only what changed, except the kill count, which is
    // always rewritten. The first failure ends the write and is reported; the
    // controls keep the user's values either way.
    for (int n = 0; n < JobLevels; ++n)
        if (TStatus s = SetJobLevelJp(data, n, static_cast<uint16_t>(udJL_[static_cast<size_t>(n)]->Position())); !s)
            return s;
    if (TStatus s = SetBraveFaithFlag(data, checkBF_->isChecked()); !s)
        return s;
    if (TStatus s = SetExpFlag1(data, checkY1_->isChecked()); !s)
        return s;
    if (TStatus s = SetExpFlag2(data, checkY2_->isChecked()); !s)
        return s;
    return SetDkKillCount(data, static_cast<uint8_t>(udDkKill_->Position() & 0xFF));
}
