// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/SpecialPage.h"

#include "document/Document.h"
#include "ui/Controls.h"
#include "ui/Edition.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>

namespace {

constexpr int Margin = 8;
constexpr int RowHeight = 20;

void SetTicked(QCheckBox* box, bool ticked)
{
    const QSignalBlocker quiet(box);
    box->setChecked(ticked);
}

// The job levels of the special table: its parts "level1", "level2", ...
int JobLevels()
{
    int levels = 0;
    while (FindTable("special")->Part("level" + std::to_string(levels + 1)))
        ++levels;
    return levels;
}

}  // namespace

TSpecialPage::TSpecialPage(TPageHost& host) : TPage(host, "SheetSpecial") {}

void TSpecialPage::Build()
{
    const TTableDef& special = *FindTable("special");
    const int levels = JobLevels();
    values_.reserve(special.Parts.size());

    // The JP of the eight job levels, in one row under their caption.
    auto* jpCaption = new QLabel(tr("职业升级所需Jp"), this);
    jpCaption->setGeometry(Margin, Margin, 300, RowHeight);
    constexpr int LevelWidth = 84, SpinnerWidth = 64;
    constexpr int LevelTop = Margin + RowHeight + 2;
    for (int n = 1; n <= levels; ++n) {
        TBinder& level = values_.emplace_back(*special.Part("level" + std::to_string(n)));
        const TFieldDef& field = level.Part().Fields.front();
        const int x = Margin + (n - 1) * LevelWidth;
        auto* spinner = new TSpinner(QString("UDJL%1").arg(n), QString("EditJL%1").arg(n), field.Min, field.Max, this);
        spinner->setGeometry(x, LevelTop + RowHeight, SpinnerWidth, RowHeight);
        auto* label = new QLabel(QString("Lv%1").arg(n), this);
        label->setGeometry(x, LevelTop, SpinnerWidth, RowHeight);
        label->setBuddy(spinner);
        level.Bind(spinner, field.Key);
    }

    // The switches change nothing until Write.
    constexpr int SwitchesTop = LevelTop + 2 * RowHeight + 14;
    const char* switchNames[] = {"CheckBF", "CheckY1", "CheckY2"};
    Q_ASSERT(special.Switches.size() == std::size(switchNames));
    for (int i = 0; i < 3; ++i) {
        const TCaption& caption = special.Switches[static_cast<size_t>(i)].Caption;
        auto* box = new QCheckBox(QString::fromStdString(caption.In(WindowEdition())), this);
        box->setObjectName(switchNames[i]);
        // As wide as its caption: a click beside the text does not tick it.
        box->setGeometry(Margin, SwitchesTop + i * (RowHeight + 4), box->sizeHint().width(), RowHeight);
        switches_.push_back(box);
    }

    constexpr int KillTop = SwitchesTop + 3 * (RowHeight + 4) + 10;
    TBinder& kills = values_.emplace_back(*special.Part("dark_knight"));
    const TFieldDef& killField = kills.Part().Fields.front();
    auto* killCaption = new QLabel(kills.Caption(killField.Key), this);
    killCaption->setGeometry(Margin, KillTop, 150, RowHeight);
    auto* udDkKill = new TSpinner("UDDkKill", "EditDKKill", killField.Min, killField.Max, this);
    udDkKill->setGeometry(Margin + 150, KillTop, 56, RowHeight);
    killCaption->setBuddy(udDkKill);
    kills.Bind(udDkKill, killField.Key);
}

void TSpecialPage::ShowRecord()
{
    // Without data every value shows as 0 and every switch unticked.
    const TGameData* data = host_.Data();
    for (const TBinder& value : values_) {
        const std::vector<uint8_t> zeros(AreaInfo(value.Part().Runs.front().Area).UnitSize);
        if (value.Show(data, 0).empty())
            value.Show(zeros);
    }
    const TTableDef& special = *FindTable("special");
    // A file open for viewing only shows its switches, unchangeable.
    const bool writable = host_.Document() && host_.Document()->Writable();
    for (size_t i = 0; i < switches_.size(); ++i) {
        SetTicked(switches_[i], special.Switches[i].Get(data) == 1);
        switches_[i]->setEnabled(writable);
    }
}

TStatus TSpecialPage::WriteRecord()
{
    TGameData* data = host_.Data();
    if (!data)
        return TStatus::Failure("no file is loaded");
    // Each setter writes only what changed, except the kill count, which is
    // always rewritten. The first failure ends the write and is reported; the
    // controls keep the user's values either way. Order: the job levels, the
    // switches, the kill count.
    const auto write = [data](const TBinder& value) {
        return WritePart(data, value.Part(), 0, value.Changed(PartUnit(data, value.Part(), 0)));
    };
    for (int n = 0; n < JobLevels(); ++n)
        if (TStatus s = write(values_[static_cast<size_t>(n)]); !s)
            return s;
    const TTableDef& special = *FindTable("special");
    for (size_t i = 0; i < switches_.size(); ++i)
        if (TStatus s = special.Switches[i].Set(data, switches_[i]->isChecked()); !s)
            return s;
    return write(values_.back());
}
