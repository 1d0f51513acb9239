// SPDX-License-Identifier: GPL-3.0-or-later
// A file the user may not write opens for viewing: the title and the status
// bar say so, nothing that writes can be started, and export, comparison and
// patch work without touching the file or creating a journal beside it.
//
// Only a user without the right to write sees this: run as root, the test
// runs itself again as "nobody" (setpriv), on files that user made. On
// Windows the file's read-only attribute does the same for every user.

#include "support/PageFixture.h"

#include "ui/Controls.h"
#include "ui/TablesCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QWheelEvent>

#ifdef _WIN32
#include "base/WindowsApi.h"
#else
#include <unistd.h>
#endif

class ReadOnlyTest : public QObject {
    Q_OBJECT

private slots:
    void opensForViewing_data();
    void opensForViewing();
};

void ReadOnlyTest::opensForViewing_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("marker");      // in the title
    QTest::addColumn<QString>("statusMark");  // at the end of the status text
    QTest::addColumn<QString>("reason");      // why, in the status bar
    QTest::addRow("Simplified") << int(TEdition::Simplified) << QString("[只读]")
                                << QString("（只读：没有写入该文件的权限）") << QString("没有写入该文件的权限");
    QTest::addRow("Traditional") << int(TEdition::Traditional) << QString("[唯讀]")
                                 << QString("（唯讀：沒有寫入該檔案的權限）") << QString("沒有寫入該檔案的權限");
}

void ReadOnlyTest::opensForViewing()
{
    QFETCH(int, edition);
    QFETCH(QString, marker);
    QFETCH(QString, statusMark);
    QFETCH(QString, reason);
#ifndef _WIN32
    if (geteuid() == 0) {
        // Root may write any file: the same test, as a user who may not.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QDir::tempPath());
        env.remove("XDG_RUNTIME_DIR");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("setpriv",
                    {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QCoreApplication::applicationFilePath(),
                     QString("opensForViewing:") + QTest::currentDataTag()});
        QVERIFY2(child.waitForFinished(120000), "the run as nobody did not finish");
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains("PASS   : ReadOnlyTest::opensForViewing(" + QString(QTest::currentDataTag()) + ")"),
                 qPrintable(output));
        return;
    }
#else
    // Wine keeps the read-only attribute in the file's Unix permissions,
    // which do not bind root.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        QSKIP("under Wine as root every file may be written");
#endif

    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    fixtures::TExeImage exe;
    QVERIFY(exe.WriteTo(file));
    const std::filesystem::path other = dir.Path("other.bin");
    exe.SetByte(2561388 + 49 * 1 + 24, 9);
    QVERIFY(exe.WriteTo(other));
    const std::filesystem::path out = dir.Path("out");
    std::filesystem::create_directories(out);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const std::vector<uint8_t> before = LoadFileBytes(file);

    TWindow w(static_cast<TEdition>(edition));
    w.Open(file);
    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join(" | ")));
    QVERIFY(w.Main->Document() && w.Main->Document()->ReadOnly());
    QVERIFY2(w.Main->windowTitle().startsWith("EBOOT.BIN " + marker), qPrintable(w.Main->windowTitle()));
    QVERIFY2(w.Main->StatusText().endsWith(statusMark), qPrintable(w.Main->StatusText()));

    // A record shows; nothing that would write can be started.
    w.ClickRow("JobList", 0);
    QVERIFY(w.Find<TSpinner>("UDMove")->isEnabled());
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());
    QVERIFY(!w.Find<QPushButton>("BtnRestore")->isEnabled());
    for (const char* name : {"UndoAction", "RedoAction", "ImportTables", "ApplyPatches"})
        QVERIFY2(!w.Main->findChild<QAction*>(name)->isEnabled(), name);
    for (const char* name : {"ExportTables", "CompareWithOriginal", "HistoryAction"})
        QVERIFY2(w.Main->findChild<QAction*>(name)->isEnabled(), name);
    QVERIFY(!w.Find<QCheckBox>("CheckBF")->isEnabled());
    // The controls show the record and take the focus, but no typing, key,
    // click or wheel changes them.
    auto* move = w.Find<TSpinner>("UDMove");
    const int moveShown = move->value();
    QVERIFY(move->isReadOnly());
    w.TypeValue("UDMove", 77);
    move->setFocus();
    QTest::keyClick(move, Qt::Key_Up);
    QCOMPARE(move->value(), moveShown);
    auto* skillSet = w.Find<TComboList>("SelASkill");
    const int setShown = skillSet->Row();
    QTest::mouseClick(skillSet, Qt::LeftButton);
    QVERIFY(!skillSet->view()->isVisible());  // the list did not open
    QVERIFY(skillSet->hasFocus());
    QTest::keyClick(skillSet, Qt::Key_Down);
    QTest::keyClick(skillSet, Qt::Key_End);
    QWheelEvent wheel(QPointF(5, 5), skillSet->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(skillSet, &wheel);
    QCOMPARE(skillSet->Row(), setShown);
    auto* equip = w.Find<TCheckList>("SelEquip");
    const bool equipShown = equip->Checked(2);
    w.ToggleRow("SelEquip", 2);
    QCOMPARE(equip->Checked(2), equipShown);
    QCOMPARE(equip->currentRow(), 2);  // rows may still be selected
    auto* ride = w.Find<QCheckBox>("CheckRide");
    const bool rideShown = ride->isChecked();
    QTest::mouseClick(ride, Qt::LeftButton);
    QTest::keyClick(ride, Qt::Key_Space);
    QCOMPARE(ride->isChecked(), rideShown);
    // Nothing was edited: no "*", leaving asks nothing, and the keys of
    // Write say why they do not write.
    QVERIFY(!w.Main->windowTitle().startsWith('*'));
    w.ClickRow("JobList", 1);
    QCOMPARE(w.Prompts->UnwrittenQuestions.size(), 0);
    QTest::keyClick(w.Main.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(w.Main->StatusText().endsWith(reason), qPrintable(w.Main->StatusText()));
    QVERIFY(!SaveScreenshot(w.Main.get(), QString("read-only-") + QTest::currentDataTag()).isEmpty());

    // The history is there to look at; its buttons would write.
    w.Trigger("HistoryAction");
    auto* history = w.Main->findChild<QWidget*>("HistoryDialog");
    QVERIFY(history);
    for (const char* name : {"BtnUndoSelected", "BtnRevertAll"})
        QVERIFY2(!history->findChild<QPushButton*>(name)->isEnabled(), name);
    history->close();

    // Looking works: the tables, the comparison, the patch.
    w.Prompts->FoldersToChoose << QString::fromStdString(out.string());
    w.Trigger("ExportTables");
    QVERIFY(std::filesystem::exists(out / "jobs.csv"));
    w.Prompts->FilesToOpen << QString::fromStdString(other.string());
    w.Trigger("CompareFiles");
    auto* commands = w.Main->findChild<TTablesCommands*>();
    QVERIFY(commands && commands->Comparison());
    w.Prompts->FilesToSave << QString::fromStdString((out / "EBOOT.BIN.xdelta").string());
    w.Trigger("ExportPatchAction");
    QVERIFY(std::filesystem::exists(out / "EBOOT.BIN.xdelta"));
    QVERIFY2(w.Prompts->Messages.size() == 1, qPrintable(w.Prompts->Messages.join(" | ")));  // the export's count

    QCOMPARE(LoadFileBytes(file), before);
    QVERIFY(!std::filesystem::exists(dir.Path("EBOOT.BIN.quarnel-journal")));
}

QTEST_MAIN(ReadOnlyTest)
#include "tst_ReadOnly.moc"
