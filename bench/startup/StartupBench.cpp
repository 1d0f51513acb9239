// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up as a user feels it: the whole process, from exec to the first
// painted window, for the editor's window (every list filled) against a bare
// Qt Widgets program showing an empty main window with a tab control in the
// same font. The two alternate within one run; the medians and their ratio are
// printed, of the wall time and of the processor time (user + system) of the
// child. On a shared machine the wall time wanders with the neighbours; the
// processor time is the steadier figure of the work each start does.
//
// Usage: startup_bench [RUNS]      (default 15 of each)
//        startup_bench --window | --bare   (one start, used by the timing loop)

#include "ui/Edition.h"
#include "ui/MainFrm.h"

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Shows the window, lets it paint once, then ends the process at once: what
// is timed is the way to the first painted window, not the tear-down.
int ShowOnce(QWidget& window, QApplication& app)
{
    window.show();
    QTimer::singleShot(0, &app, [&] {
        window.repaint();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    return app.exec();
}

int RunWindow(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallEdition(app, TEdition::Simplified);
    TMain window(TEdition::Simplified);
    return ShowOnce(window, app);
}

int RunBare(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The same font and tab captions as the editor, so that both load the
    // same CJK face: what differs is the window's own content.
    QApplication::setFont(EditionFont(TEdition::Simplified));
    QMainWindow window;
    auto* tabs = new QTabWidget(&window);
    for (const char* caption :
         {"职业能力", "技能习得表", "技能JP需求", "技能数据", "物品数据", "物品附加数据表", "密猎数据", "特殊修改"})
        tabs->addTab(new QWidget, QString::fromUtf8(caption));
    window.setCentralWidget(tabs);
    window.resize(701, 420);
    return ShowOnce(window, app);
}

struct TStart {
    double Wall = 0;       // ms from spawn to exit
    double Processor = 0;  // ms of user + system time of the child
};

double Milliseconds(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

TStart TimeOneStart(const char* self, const char* mode)
{
    char* args[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};
    const auto start = std::chrono::steady_clock::now();
    // Qt's warnings of the children would only clutter the figures.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &quiet, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", self, mode);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime)};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0)
        return RunWindow(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return RunBare(argc, argv);

    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    // One start of each first, so that both find the libraries in the page cache.
    TimeOneStart(argv[0], "--window");
    TimeOneStart(argv[0], "--bare");
    std::vector<double> windowWall, bareWall, windowCpu, bareCpu;
    for (int i = 0; i < runs; ++i) {
        const TStart w = TimeOneStart(argv[0], "--window");
        const TStart b = TimeOneStart(argv[0], "--bare");
        windowWall.push_back(w.Wall);
        windowCpu.push_back(w.Processor);
        bareWall.push_back(b.Wall);
        bareCpu.push_back(b.Processor);
    }
    const double w = Median(windowWall), b = Median(bareWall);
    const double wc = Median(windowCpu), bc = Median(bareCpu);
    std::printf("start-up, median of %d alternating runs: editor window %.1f ms, bare Qt window %.1f ms, ratio %.2f\n",
                runs, w, b, w / b);
    std::printf("processor time, medians: editor window %.1f ms, bare Qt window %.1f ms, ratio %.2f\n", wc, bc,
                wc / bc);
    return 0;
}
