// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: something thrown while an event is handled is
// reported, and the event loop goes on with the next event. What each
// edition looks like: its font, and the program's icon.

#include "ui/Application.h"
#include "ui/Edition.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <QTest>

#include <new>
#include <stdexcept>

namespace {

// Throws what it is told to while it handles an event.
class TThrower : public QObject {
public:
    enum TWhat { Nothing, Error, NoMemory, Other } What = Nothing;
    int Handled = 0;

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        switch (What) {
        case Error: throw std::runtime_error("the journal went away");
        case NoMemory: throw std::bad_alloc();
        case Other: throw 42;
        case Nothing: break;
        }
        ++Handled;
        return true;
    }
};

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void reportsWhatIsThrownAndGoesOn_data();
    void reportsWhatIsThrownAndGoesOn();
    void eachEditionAsksForItsOwnSongOrMingFace_data();
    void eachEditionAsksForItsOwnSongOrMingFace();
    void theIconHasEverySizeTheDesktopDraws();
};

void ApplicationTest::reportsWhatIsThrownAndGoesOn_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("told");
    QTest::newRow("an error") << int(TThrower::Error) << "the journal went away";
    QTest::newRow("no memory") << int(TThrower::NoMemory) << "内存不足";
    QTest::newRow("anything else") << int(TThrower::Other) << "未知错误";
}

void ApplicationTest::reportsWhatIsThrownAndGoesOn()
{
    QFETCH(int, what);
    QFETCH(QString, told);
    auto* app = static_cast<TApplication*>(QCoreApplication::instance());
    QStringList reports;
    app->SetReporter([&](const QString& text) { reports.append(text); });
    TThrower thrower;
    thrower.What = static_cast<TThrower::TWhat>(what);
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains(told), qPrintable(reports.first()));
    // The next event is handled as usual.
    thrower.What = TThrower::Nothing;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(thrower.Handled, 1);
    QCOMPARE(reports.size(), 1);
    app->SetReporter({});
}

void ApplicationTest::eachEditionAsksForItsOwnSongOrMingFace_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QStringList>("first");  // the families asked for first, in order
    QTest::newRow("Simplified") << int(TEdition::Simplified) << QStringList{"SimSun", "宋体"};
    // The Ming faces of every Traditional Windows, then SimSun.
    QTest::newRow("Traditional") << int(TEdition::Traditional)
                                 << QStringList{"MingLiU", "細明體", "PMingLiU", "新細明體", "SimSun", "宋体"};
}

void ApplicationTest::eachEditionAsksForItsOwnSongOrMingFace()
{
    QFETCH(int, edition);
    QFETCH(QStringList, first);
    const QFont font = EditionFont(static_cast<TEdition>(edition));
    QCOMPARE(font.families().mid(0, first.size()), first);
    // The Simplified edition never takes a Traditional face before its own.
    if (edition == int(TEdition::Simplified))
        QVERIFY(!font.families().contains("MingLiU") && !font.families().contains("PMingLiU"));
    // Whichever face the system has: 12 pixels, with lines no taller than
    // the form was laid out for (a Song or Ming face; AR PL UMing here).
    QCOMPARE(QFontInfo(font).pixelSize(), 12);
    QVERIFY2(QFontMetrics(font).height() <= 13, qPrintable(QFontInfo(font).family()));
}

void ApplicationTest::theIconHasEverySizeTheDesktopDraws()
{
    const QIcon icon = ProgramIcon();
    for (int size : {16, 24, 32, 48, 256}) {
        const QPixmap drawn = icon.pixmap(QSize(size, size));
        QCOMPARE(drawn.size(), QSize(size, size));
        // Drawn from its own image: the corner is clear, the middle is not.
        const QImage image = drawn.toImage();
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 200);
    }
}

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Application.moc"
