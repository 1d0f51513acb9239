// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: something thrown while an event is handled is
// reported, and the event loop goes on with the next event.

#include "ui/Application.h"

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

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Application.moc"
