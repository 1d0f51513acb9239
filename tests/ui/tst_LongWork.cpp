// SPDX-License-Identifier: GPL-3.0-or-later
// Long work on the open file leaves the window responsive: an import of
// every table and a patch of a large disc image run while the event loop
// keeps turning, and each can be cancelled before it writes anything.

#include "support/UiTest.h"

#include "data/Csv.h"
#include "data/Tables.h"
#include "document/Document.h"
#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/IsoBuilder.h"
#include "ui/EditHistory.h"
#include "ui/LongWork.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Processor time of the calling thread: what the window's own thread spent,
// whatever else the machine was doing.
int64_t ThreadCpuNs()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ns = [](FILETIME t) { return ((int64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) * 100; };
    return ns(kernel) + ns(user);
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
#endif
}

// The largest gaps between two turns of the window's event loop, in wall
// time and in the window thread's processor time.
class TTurnGaps {
public:
    TTurnGaps()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Turn(); });
    }
    void Start()
    {
        clock_.start();
        lastWall_ = 0;
        lastCpu_ = ThreadCpuNs();
        timer_.start();
    }
    void Stop()
    {
        Turn();
        timer_.stop();
    }
    int64_t MaxWallMs() const { return maxWall_ / 1000000; }
    int64_t MaxCpuMs() const { return maxCpu_ / 1000000; }
    int64_t TotalWallMs() const { return lastWall_ / 1000000; }
    int Turns() const { return turns_; }

private:
    void Turn()
    {
        const int64_t wall = clock_.nsecsElapsed(), cpu = ThreadCpuNs();
        maxWall_ = std::max(maxWall_, wall - lastWall_);
        maxCpu_ = std::max(maxCpu_, cpu - lastCpu_);
        lastWall_ = wall;
        lastCpu_ = cpu;
        ++turns_;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    int64_t lastWall_ = 0, lastCpu_ = 0, maxWall_ = 0, maxCpu_ = 0;
    int turns_ = 0;
};

// Every table of `data` exported into `folder`, with one numeric column of
// each table changed in every row that has it (to the next value in range);
// returns how many cells changed.
int WriteChangedExport(const TGameData& data, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    int changed = 0;
    for (const TTableFile& file : ExportTables(data, TEdition::Simplified)) {
        std::string text = file.Text;
        if (const TTableDef* table = FindTable(file.Name.substr(0, file.Name.size() - 4)); table) {
            const TTableSheet sheet = SheetOfCsv(file);
            const std::vector<TTableColumn> columns = TableColumns(*table);
            // The first column of plain numbers.
            size_t at = 0;
            const TFieldDef* field = nullptr;
            for (size_t c = 1; c < sheet.Header.size() && !field; ++c)
                for (const TTableColumn& column : columns)
                    if (column.Key == sheet.Header[c] && column.Field && column.Field->Kind == TFieldKind::Number &&
                        column.Field->Max > column.Field->Min) {
                        at = c;
                        field = column.Field;
                        break;
                    }
            if (field) {
                text = std::string(Utf8Bom);
                AppendCsvRecord(text, sheet.Header);
                for (TSheetRow row : sheet.Rows) {
                    if (!row.Cells[at].empty()) {
                        const int value = std::stoi(row.Cells[at]);
                        const int next = value >= field->Max || value < field->Min ? field->Min : value + 1;
                        changed += next != value;
                        row.Cells[at] = std::to_string(next);
                    }
                    AppendCsvRecord(text, row.Cells);
                }
            }
        }
        std::ofstream(folder / file.Name, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    return changed;
}

// A disc image around the test executable, grown to `bytes` (sparse).
void WriteLargeImage(const std::filesystem::path& image, uint64_t bytes)
{
    fixtures::TExeImage exe;
    QVERIFY(WriteUmdLikeImage(image, {exe.Bytes().begin(), exe.Bytes().end()}));
    std::filesystem::resize_file(image, bytes);
}

// Cancels the progress dialog showing `label` as soon as it is there.
class TCancelWhenShown {
public:
    TCancelWhenShown(QWidget* window, const QString& label)
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, window, label] {
            for (QProgressDialog* dialog : window->findChildren<QProgressDialog*>("ProgressDialog"))
                if (dialog->labelText() == label && !dialog->wasCanceled()) {
                    dialog->cancel();
                    ++cancelled_;
                }
        });
        timer_.start();
    }
    int Cancelled() const { return cancelled_; }

private:
    QTimer timer_;
    int cancelled_ = 0;
};

constexpr uint64_t ImageBytes = uint64_t{256} << 20;

// Input as a person gives it: the event reaches the dialog's window first,
// through the platform, and the window hands it to the widget under it.
// Esc may also come before the dialog shows, to the main window.
enum class TRealInput { ClickCancel, PressEscape, PressEscapeToMainEarly };

// Once the progress dialog is on screen, gives it `input` through its
// window, then clicks a button of `other`'s window, which must stay held.
// Esc to the main window is given at once, while no dialog shows yet.
class TInputWhenShown {
public:
    TInputWhenShown(TRealInput input, QWidget* other) : other_(other)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, input] {
            QProgressDialog* dialog = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "ProgressDialog" && top->isVisible())
                    dialog = qobject_cast<QProgressDialog*>(top);
            if (input == TRealInput::PressEscapeToMainEarly) {
                if (given_)
                    return;
                given_ = true;
                early_ = !dialog;
                QTest::mouseClick(other_->window()->windowHandle(), Qt::LeftButton, {},
                                  other_->mapTo(other_->window(), other_->rect().center()));
                QTest::keyClick(other_->window()->windowHandle(), Qt::Key_Escape);
                return;
            }
            if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed() || given_)
                return;
            given_ = true;
            QVERIFY(!SaveScreenshot(dialog, "progress-dialog").isEmpty());
            if (other_)
                QTest::mouseClick(other_->window()->windowHandle(), Qt::LeftButton, {},
                                  other_->mapTo(other_->window(), other_->rect().center()));
            if (input == TRealInput::ClickCancel) {
                const auto* cancel = dialog->findChild<QPushButton*>();
                QVERIFY(cancel);
                QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                                  cancel->mapTo(dialog, cancel->rect().center()));
            } else {
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            }
        });
        timer_.start();
    }
    bool Given() const { return given_; }
    // The input came while no progress dialog was on screen.
    bool Early() const { return early_; }

private:
    QTimer timer_;
    QWidget* other_;
    bool given_ = false, early_ = false;
};

// A progress report that holds the work until it is asked to stop (or
// `until` has passed, when it lets the work go on).
bool HoldUntilStopped(const TProgress& progress, int64_t done, int64_t total,
                      std::chrono::steady_clock::time_point until)
{
    while (progress(done, total)) {
        if (std::chrono::steady_clock::now() > until)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

class LongWorkTest : public QObject {
    Q_OBJECT

private slots:
    void importAndPatchLeaveTheWindowResponsive();
    void cancelledBeforeWritingLeavesEverythingAsItWas_data();
    void cancelledBeforeWritingLeavesEverythingAsItWas();
    void realInputCancelsAndLeavesNoPatch_data();
    void realInputCancelsAndLeavesNoPatch();
};

void LongWorkTest::importAndPatchLeaveTheWindowResponsive()
{
    TTempDir dir;
    const std::filesystem::path image = dir.Path("game.iso");
    WriteLargeImage(image, ImageBytes);
    TWindow w;
    w.Open(image);
    QVERIFY(w.Main->Data());
    QVERIFY(w.Main->Data()->BaseOffset > 0);
    const std::filesystem::path folder = dir.Path("tables");
    const int cells = WriteChangedExport(*w.Main->Data(), folder);
    QVERIFY2(cells > 500, qPrintable(QString::number(cells)));
    const uint64_t transactions = w.Main->Document()->TransactionCount();
    const std::filesystem::path patch = dir.Path("game.xdelta");

    w.Prompts->FoldersToChoose << QString::fromStdString(folder.string());
    w.Prompts->Answers << true;  // write the import
    w.Prompts->Choices << 0;     // the patch of the whole image
    w.Prompts->FilesToSave << QString::fromStdString(patch.string());
    TTurnGaps gaps;
    gaps.Start();
    QTest::qWait(20);
    w.Trigger("ImportTables");
    w.Trigger("ExportPatchAction");
    gaps.Stop();

    QCOMPARE(w.Prompts->Questions, 1);
    QVERIFY2(w.Prompts->Messages.size() == 2,
             qPrintable(w.Prompts->Messages.join(" | ")));               // the question and the choice
    QCOMPARE(w.Main->Document()->TransactionCount(), transactions + 1);  // the import, one transaction
    QVERIFY(std::filesystem::file_size(patch) > 0);
    qInfo(
        "largest gap between turns of the event loop: %lld ms wall, %lld ms of the window thread's processor "
        "time (%d turns in %lld ms)",
        static_cast<long long>(gaps.MaxWallMs()), static_cast<long long>(gaps.MaxCpuMs()), gaps.Turns(),
        static_cast<long long>(gaps.TotalWallMs()));
    // The window's own thread never works for long at a stretch: its
    // largest slice of processor time is a small part of the whole. Had the
    // import or the patch run on it, one slice would hold that whole step,
    // a third of the time or more. (A ratio, not a number of milliseconds:
    // a loaded or descheduled machine slows every slice alike.)
    QVERIFY2(gaps.MaxCpuMs() * 5 <= gaps.TotalWallMs(),
             qPrintable(QString("%1 ms of %2").arg(gaps.MaxCpuMs()).arg(gaps.TotalWallMs())));
}

// 取消 while the work has not written anything: the file, its journal and
// the patch's target are as before, and the status bar says so.
void LongWorkTest::cancelledBeforeWritingLeavesEverythingAsItWas_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("status");
    QTest::newRow("import") << "ImportTables"
                            << "正在导入表格…"
                            << "导入已取消，没有写入任何数据。";
    QTest::newRow("patch") << "ExportPatchAction"
                           << "正在导出补丁…"
                           << "导出补丁已取消。";
    QTest::newRow("return to the original") << "RevertAll"
                                            << "正在还原…"
                                            << "还原已取消，文件没有改动。";
}

void LongWorkTest::cancelledBeforeWritingLeavesEverythingAsItWas()
{
    QFETCH(QString, action);
    QFETCH(QString, label);
    QFETCH(QString, status);
    TTempDir dir;
    const std::filesystem::path image = dir.Path("game.iso");
    WriteLargeImage(image, uint64_t{16} << 20);
    TWindow w;
    w.Open(image);
    QVERIFY(w.Main->Data());
    // Something to return from: one import written.
    const std::filesystem::path folder = dir.Path("tables");
    QVERIFY(WriteChangedExport(*w.Main->Data(), folder) > 0);
    w.Prompts->FoldersToChoose << QString::fromStdString(folder.string());
    w.Prompts->Answers << true;
    w.Trigger("ImportTables");
    QCOMPARE(w.Main->Document()->TransactionCount(), uint64_t{1});
    const std::vector<uint8_t> file = LoadFileBytes(image);
    const std::vector<uint8_t> journal = LoadFileBytes(JournalPathFor(image));
    const std::filesystem::path patch = dir.Path("game.xdelta");

    const std::filesystem::path other = dir.Path("other");
    QVERIFY(WriteChangedExport(*w.Main->Data(), other) > 0);
    w.Prompts->FoldersToChoose << QString::fromStdString(other.string());
    w.Prompts->FilesToSave << QString::fromStdString(patch.string());
    w.Prompts->Answers << true;
    w.Prompts->Choices << 0;  // a patch of the whole image
    TCancelWhenShown cancel(w.Main.get(), label);
    if (action == "RevertAll")
        w.Main->History()->RevertAll();
    else
        w.Trigger(action.toLatin1().constData());
    QCOMPARE(cancel.Cancelled(), 1);
    QCOMPARE(w.Main->StatusText(), status);
    QVERIFY(LoadFileBytes(image) == file);
    QVERIFY(LoadFileBytes(JournalPathFor(image)) == journal);
    QCOMPARE(w.Main->Document()->TransactionCount(), uint64_t{1});
    QVERIFY(!std::filesystem::exists(patch));
    QVERIFY(!std::filesystem::exists(dir.Path("game.xdelta.quarnel-new")));
    QVERIFY2(w.Prompts->Messages.size() == 2, qPrintable(w.Prompts->Messages.join(" | ")));
}

// 取消 clicked and Esc pressed as a person does, through the dialog's
// window, stop a patch export on its way: the work returns, no patch and no
// temporary file remain, and a click on the main window meanwhile is held.
// Esc to the main window before the dialog shows stops it as well.
void LongWorkTest::realInputCancelsAndLeavesNoPatch_data()
{
    QTest::addColumn<int>("input");
    QTest::newRow("click 取消") << static_cast<int>(TRealInput::ClickCancel);
    QTest::newRow("Esc") << static_cast<int>(TRealInput::PressEscape);
    QTest::newRow("Esc to the main window before the dialog") << static_cast<int>(TRealInput::PressEscapeToMainEarly);
}

void LongWorkTest::realInputCancelsAndLeavesNoPatch()
{
    QFETCH(int, input);
    TTempDir dir;
    const std::filesystem::path image = dir.Path("game.iso");
    WriteLargeImage(image, uint64_t{8} << 20);
    TWindow w;
    w.Open(image);
    QVERIFY(w.Main->Document());
    w.Main->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.Main.get()));
    QPushButton other(w.Main.get());
    other.setGeometry(10, 60, 80, 30);
    other.show();
    int otherClicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++otherClicks; });

    const auto names = [&] {
        QStringList found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
            found << QString::fromStdString(entry.path().filename().string());
        found.sort();
        return found;
    };
    const QStringList before = names();
    const std::filesystem::path patch = dir.Path("game.xdelta");
    TInputWhenShown give(static_cast<TRealInput>(input), &other);
    QElapsedTimer clock;
    clock.start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    const TLongWorkResult result = RunLongWork(w.Main.get(), "正在导出补丁…", [&](const TProgress& progress) {
        return w.Main->Document()->ExportPatch(
            patch, TPatchScope::WholeFile, false, nullptr,
            [&](int64_t done, int64_t total) { return HoldUntilStopped(progress, done, total, until); });
    });
    QVERIFY(give.Given());
    QCOMPARE(give.Early(), static_cast<TRealInput>(input) == TRealInput::PressEscapeToMainEarly);
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(result.Cancelled);
    QCOMPARE(result.Status.RefusalKind(), TRefusal::Stopped);
    QCOMPARE(otherClicks, 0);
    QCOMPARE(names(), before);  // neither the patch nor a file on its way to it
}

QTEST_MAIN(LongWorkTest)
#include "tst_LongWork.moc"
