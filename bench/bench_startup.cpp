// How soon the main window appears, against VMPK (a Qt virtual MIDI keyboard) started the same
// way on the same machine: exec to the first top-level window of the process that is mapped and
// painted, resident memory 4 s after that, and CPU while idle from 8 s to 14 s after it. For this
// program also the first note: the moment the window is painted, a key is pressed with the
// mouse (xdotool), and the time until the built-in synthesizer is heard at the sink's monitor is
// taken, from exec and from the press.
//
//   bench_startup [runs=5] [--use-display] [--other /usr/bin/vmpk] [--busy N]
//
// --other may also name another build of this program (a file called muyechan…), to compare two
// builds side by side; its first note is then measured too. --busy N keeps N threads spinning
// through the runs, as a build running beside the program would (the budget is then not checked).
//
// Starts its own Xvfb (black backdrop, so an unpainted window reads as one flat colour) unless
// --use-display, a private session bus, and a private PulseAudio server with a null sink; the two
// programs take turns, each start with a fresh HOME and XDG folders so nothing carries over. Exits
// 1 when the ratio of medians (ours / the other) is over the budget of 0.5, or the first note
// comes later than 250 ms from exec (or, with the sink's monitor recording, is not heard).
#include <QCoreApplication>
#include <QDir>
#include <QPoint>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "testing/child_process.h"
#include "testing/pulse_test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudget = 0.5;
constexpr double kNoteBudgetMs = 250;  // exec to the first note heard, the median
// How often the X server is asked for the window: the figures come in steps of it. Asked every
// millisecond, both programs came later: the looks take the X server from the programs it serves.
constexpr auto kPoll = std::chrono::milliseconds(5);

double msSince(Clock::time_point t0, Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - t0).count();
}

// Our own X server: Xvfb tells its display number through -displayfd.
class PrivateXServer {
public:
    ~PrivateXServer() { testing::stopProcess(pid_); }
    bool start(QString* why) {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (exe.isEmpty()) {
            *why = QStringLiteral("Xvfb is not installed");
            return false;
        }
        int fds[2];
        if (::pipe(fds) != 0) return false;
        testing::SpawnOptions options;
        options.fd3 = fds[1];
        const bool started = testing::spawnProgram({QFile::encodeName(exe), "-displayfd", "3", "-screen", "0",
                                                    "1280x1024x24", "-br", "-nolisten", "tcp", "-noreset"},
                                                   &pid_, options) == 0;
        ::close(fds[1]);
        if (!started) {
            ::close(fds[0]);
            *why = QStringLiteral("could not start Xvfb");
            return false;
        }
        QByteArray number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.isEmpty()) {
            *why = QStringLiteral("Xvfb gave no display number");
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    QByteArray display() const { return display_; }

private:
    pid_t pid_ = -1;
    QByteArray display_;
};

// A session bus of our own, as every desktop session has one. Without it, each program's first
// shown window waits while D-Bus tries to start one (Qt's accessibility bridge asks for the bus),
// a cost no user at a desktop pays.
class PrivateSessionBus {
public:
    ~PrivateSessionBus() { testing::stopProcess(pid_); }
    bool start(QString* why) {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (exe.isEmpty() || !dir_.isValid()) {
            *why = QStringLiteral("dbus-daemon is not installed");
            return false;
        }
        const QByteArray socket = QFile::encodeName(dir_.filePath(QStringLiteral("bus")));
        if (testing::spawnProgram(
                {QFile::encodeName(exe), "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
                &pid_) != 0) {
            *why = QStringLiteral("could not start dbus-daemon");
            return false;
        }
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (!testing::canConnect(socket)) {
            if (Clock::now() > limit) {
                *why = QStringLiteral("dbus-daemon did not listen on its socket");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        address_ = "unix:path=" + socket;
        return true;
    }
    QByteArray address() const { return address_; }

private:
    QTemporaryDir dir_;
    pid_t pid_ = -1;
    QByteArray address_;
};

// Watches the X server for the windows of one process.
class WindowWatch {
public:
    explicit WindowWatch(const QByteArray& display) {
        conn_ = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(conn_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        auto cookie = xcb_intern_atom(conn_, 0, 11, "_NET_WM_PID");
        if (auto* reply = xcb_intern_atom_reply(conn_, cookie, nullptr)) {
            pidAtom_ = reply->atom;
            std::free(reply);
        }
    }
    ~WindowWatch() { xcb_disconnect(conn_); }
    bool ok() const { return !xcb_connection_has_error(conn_) && pidAtom_ != XCB_NONE; }

    struct Found {
        bool mapped = false;
        bool painted = false;
        xcb_window_t window = XCB_NONE;
    };
    // Where a point of the window is on the screen.
    std::optional<QPoint> onScreen(xcb_window_t w, QPoint at) {
        auto* reply = xcb_translate_coordinates_reply(
            conn_, xcb_translate_coordinates(conn_, w, root_, static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y())),
            nullptr);
        if (!reply) return std::nullopt;
        const QPoint p(reply->dst_x, reply->dst_y);
        std::free(reply);
        return p;
    }
    // The process's largest viewable window: is there one, and has it drawn anything yet?
    Found look(pid_t pid) {
        Found found;
        std::optional<xcb_window_t> best;
        int bestArea = 0;
        search(root_, pid, 0, &best, &bestArea);
        if (!best) return found;
        found.mapped = true;
        found.window = *best;
        found.painted = painted(*best);
        return found;
    }

private:
    void search(xcb_window_t parent, pid_t pid, int depth, std::optional<xcb_window_t>* best, int* bestArea) {
        auto* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, parent), nullptr);
        if (!tree) return;
        const int n = xcb_query_tree_children_length(tree);
        xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < n; ++i) {
            const xcb_window_t w = children[i];
            auto* attrs = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
            const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attrs);
            if (!viewable) continue;
            if (windowPid(w) == pid) {
                auto* geo = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
                const int area = geo ? geo->width * geo->height : 0;
                std::free(geo);
                if (area > 64 * 64 && area > *bestArea) {
                    *best = w;
                    *bestArea = area;
                }
            } else if (depth < 2) {
                search(w, pid, depth + 1, best, bestArea);  // under a window manager's frame
            }
        }
        std::free(tree);
    }

    pid_t windowPid(xcb_window_t w) {
        auto* reply = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, w, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply && xcb_get_property_value_length(reply) >= 4) {
            pid = static_cast<pid_t>(*static_cast<std::uint32_t*>(xcb_get_property_value(reply)));
        }
        std::free(reply);
        return pid;
    }

    // An unpainted window shows the flat black backdrop; any two different pixels across three
    // rows mean the program has drawn.
    bool painted(xcb_window_t w) {
        auto* geo = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        if (!geo) return false;
        const int width = geo->width, height = geo->height;
        std::free(geo);
        std::optional<std::uint32_t> first;
        for (int row : {height / 4, height / 2, height * 3 / 4}) {
            auto* image = xcb_get_image_reply(
                conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, static_cast<std::int16_t>(row),
                                     static_cast<std::uint16_t>(width), 1, ~0u),
                nullptr);
            if (!image) return false;
            const int bytes = xcb_get_image_data_length(image);
            const std::uint8_t* data = xcb_get_image_data(image);
            for (int i = 0; i + 4 <= bytes; i += 4) {
                std::uint32_t pixel;
                std::memcpy(&pixel, data + i, 4);
                pixel &= 0xFFFFFF;
                if (!first) first = pixel;
                if (pixel != *first) {
                    std::free(image);
                    return true;
                }
            }
            std::free(image);
        }
        return false;
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pidAtom_ = XCB_NONE;
};

long long cpuTicks(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

double residentMb(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

struct Sample {
    double mappedMs = -1, paintedMs = -1, rssMb = -1, cpuPercent = -1;
    double noteMs = -1, pressToNoteMs = -1;  // exec → first sound; the press → first sound
};

// Runs xdotool against the display and waits for it.
bool xdotool(const QByteArray& display, const std::vector<QByteArray>& args) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (exe.isEmpty()) return false;
    std::vector<QByteArray> all = {QFile::encodeName(exe)};
    all.insert(all.end(), args.begin(), args.end());
    testing::SpawnOptions options;
    options.environment = std::vector<QByteArray>{"DISPLAY=" + display};
    pid_t pid = -1;
    if (testing::spawnProgram(all, &pid, options) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first frame from `from` on that is clearly not silence.
std::optional<std::size_t> firstSound(const testing::MonitorRecorder& monitor, std::size_t from) {
    const std::size_t end = monitor.frames();
    if (end <= from) return std::nullopt;
    const std::vector<float> part = monitor.samples(from, end - from);
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (std::abs(part[i]) > 0.02f) return from + i;
    }
    return std::nullopt;
}

// A white key of the main window's keyboard, in window coordinates (the lower half of a key), and
// the mute pad above the keys: the pointer passing over it silences the note again, so the idle
// figures that follow are not those of a sounding note.
constexpr QPoint kWhiteKey(200, 370);
constexpr QPoint kMutePad(500, 190);

Sample measure(const QString& program, const QByteArray& display, const QByteArray& bus, WindowWatch& watch,
               testing::MonitorRecorder* monitor) {
    Sample s;
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/muyechan-bench-home-XXXXXX"));
    const QByteArray h = QFile::encodeName(home.path());
    for (const char* sub : {"/config", "/data", "/cache", "/state", "/runtime"}) QDir().mkpath(home.path() + QLatin1String(sub));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    testing::SpawnOptions options;
    options.environment = testing::environmentWith(
        {"HOME=", "XDG_", "DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="},
        {"HOME=" + h, "XDG_CONFIG_HOME=" + h + "/config", "XDG_DATA_HOME=" + h + "/data",
         "XDG_CACHE_HOME=" + h + "/cache", "XDG_STATE_HOME=" + h + "/state", "XDG_RUNTIME_DIR=" + h + "/runtime",
         "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=" + bus});
    pid_t pid = -1;
    const Clock::time_point t0 = Clock::now();
    if (testing::spawnProgram({QFile::encodeName(program)}, &pid, options) != 0) return s;

    const auto limit = t0 + std::chrono::seconds(20);
    Clock::time_point next = t0;
    WindowWatch::Found found;
    while (Clock::now() < limit) {
        found = watch.look(pid);
        const Clock::time_point now = Clock::now();
        if (found.mapped && s.mappedMs < 0) s.mappedMs = msSince(t0, now);
        if (found.painted) {
            s.paintedMs = msSince(t0, now);
            break;
        }
        next += kPoll;
        std::this_thread::sleep_until(next);
    }
    if (s.paintedMs >= 0 && monitor) {
        monitor->clear();  // what came before is silence, and need not be kept
        const std::size_t silentUpTo = monitor->frames();
        const std::optional<QPoint> key = watch.onScreen(found.window, kWhiteKey);
        const Clock::time_point pressed = Clock::now();
        if (key && xdotool(display, {"mousemove", QByteArray::number(key->x()), QByteArray::number(key->y()),
                                     "mousedown", "1"})) {
            const auto noteLimit = pressed + std::chrono::seconds(3);
            std::optional<std::size_t> frame;
            std::size_t from = silentUpTo;
            while (!frame && Clock::now() < noteLimit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const std::size_t upTo = monitor->frames();
                frame = firstSound(*monitor, from);
                from = upTo;
            }
            if (frame) {
                const Clock::time_point heard = monitor->timeOfFrame(*frame);
                s.noteMs = msSince(t0, heard);
                s.pressToNoteMs = msSince(pressed, heard);
            }
            xdotool(display, {"mouseup", "1"});
            if (const std::optional<QPoint> pad = watch.onScreen(found.window, kMutePad)) {
                xdotool(display, {"mousemove", QByteArray::number(pad->x()), QByteArray::number(pad->y()), "mousemove_relative",
                                  "8", "0"});
            }
        }
    }
    if (s.paintedMs >= 0) {
        const Clock::time_point shown = t0 + std::chrono::microseconds(static_cast<long long>(s.paintedMs * 1000));
        std::this_thread::sleep_until(shown + std::chrono::seconds(4));
        s.rssMb = residentMb(pid);
        // From 8 s on: the note played at the start has ended and the sound output has paused
        // (about three seconds after the last sound), as it does for a user who stops playing.
        std::this_thread::sleep_until(shown + std::chrono::seconds(8));
        const long long before = cpuTicks(pid);
        std::this_thread::sleep_until(shown + std::chrono::seconds(14));
        const long long after = cpuTicks(pid);
        if (before >= 0 && after >= before) s.cpuPercent = 100.0 * double(after - before) / double(::sysconf(_SC_CLK_TCK)) / 6.0;
    }
    testing::stopProcess(pid);
    return s;
}

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double loadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    bool useDisplay = false;
    QString other = QStringLiteral("/usr/bin/vmpk");
    int busy = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--use-display")) {
            useDisplay = true;
        } else if (args[i] == QLatin1String("--other") && i + 1 < args.size()) {
            other = args[++i];
        } else if (args[i] == QLatin1String("--busy") && i + 1 < args.size()) {
            busy = args[++i].toInt();
        } else if (args[i].toInt() > 0) {
            runs = args[i].toInt();
        }
    }
    const QString ours = QStringLiteral(MUYECHAN_EXE);
    if (!QFile::exists(other)) {
        std::printf("SKIP: %s is not installed (apt install vmpk)\n", qPrintable(other));
        return 0;
    }

    PrivateXServer xserver;
    QByteArray display = qgetenv("DISPLAY");
    QString why;
    if (!useDisplay || display.isEmpty()) {
        if (!xserver.start(&why)) {
            std::printf("SKIP: %s\n", qPrintable(why));
            return 0;
        }
        display = xserver.display();
    }
    testing::PrivatePulseServer pulse(QStringLiteral("bench_startup"));
    if (!pulse.start(&why) || !pulse.keepSinkAwake(&why)) {
        std::printf("SKIP: %s\n", qPrintable(why));
        return 0;
    }
    PrivateSessionBus bus;
    if (!bus.start(&why)) {
        std::printf("SKIP: %s\n", qPrintable(why));
        return 0;
    }
    WindowWatch watch(display);
    if (!watch.ok()) {
        std::printf("SKIP: cannot watch display %s\n", display.constData());
        return 0;
    }
    const bool otherIsUs = QFileInfo(other).fileName().startsWith(QStringLiteral("muyechan"));
    testing::MonitorRecorder monitor;
    const bool hearing = monitor.start(&why);
    if (!hearing) std::printf("no first-note figures: %s\n", qPrintable(why));

    std::atomic<bool> stopSpinning{false};
    std::vector<std::jthread> spinners;
    for (int i = 0; i < busy; ++i) {
        spinners.emplace_back([&stopSpinning] {
            volatile unsigned long n = 0;
            while (!stopSpinning.load(std::memory_order_relaxed)) n = n + 1;
        });
    }
    std::printf("display %s, %d runs each, taking turns, %d busy threads beside; load average at start %.2f\n",
                display.constData(), runs, busy, loadAverage());
    std::printf("%-4s %-8s %10s %10s %8s %9s %10s %10s\n", "run", "program", "mapped ms", "shown ms", "RSS MB",
                "idle CPU%", "note ms", "press→note");
    std::vector<Sample> mine, theirs;
    for (int i = 0; i < runs; ++i) {
        // Alternate who goes first, so a change in load falls on both alike.
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursNow = (turn == 0) == (i % 2 == 0);
            // Only this program has a synthesizer of its own to hear (another build of it, given
            // with --other, is heard too).
            const bool listen = hearing && (oursNow || otherIsUs);
            const Sample s = measure(oursNow ? ours : other, display, bus.address(), watch, listen ? &monitor : nullptr);
            (oursNow ? mine : theirs).push_back(s);
            std::printf("%-4d %-8s %10.1f %10.1f %8.1f %9.2f %10.1f %10.1f\n", i + 1, oursNow ? "ours" : "vmpk",
                        s.mappedMs, s.paintedMs, s.rssMb, s.cpuPercent, s.noteMs, s.pressToNoteMs);
            std::fflush(stdout);
        }
    }
    auto column = [](const std::vector<Sample>& v, double Sample::*field) {
        std::vector<double> out;
        for (const Sample& s : v) out.push_back(s.*field);
        return median(out);
    };
    const double oursShown = column(mine, &Sample::paintedMs), theirsShown = column(theirs, &Sample::paintedMs);
    std::printf("\nmedians        %10s %10s %8s %8s\n", "mapped ms", "shown ms", "RSS MB", "idle CPU%");
    std::printf("ours           %10.1f %10.1f %8.1f %8.2f\n", column(mine, &Sample::mappedMs), oursShown,
                column(mine, &Sample::rssMb), column(mine, &Sample::cpuPercent));
    std::printf("vmpk           %10.1f %10.1f %8.1f %8.2f\n", column(theirs, &Sample::mappedMs), theirsShown,
                column(theirs, &Sample::rssMb), column(theirs, &Sample::cpuPercent));
    const double ratio = (oursShown > 0 && theirsShown > 0) ? oursShown / theirsShown : -1;
    std::printf("ratio of medians ours/vmpk, window shown: %.2f (budget <= %.1f); mapped: %.2f\n", ratio, kBudget,
                column(mine, &Sample::mappedMs) / column(theirs, &Sample::mappedMs));
    const double oursNote = column(mine, &Sample::noteMs);
    std::printf("first note (ours): %.1f ms from exec, %.1f ms from the press (budget: heard within %.0f ms of exec)\n",
                oursNote, column(mine, &Sample::pressToNoteMs), kNoteBudgetMs);
    if (otherIsUs) {
        std::printf("first note (other): %.1f ms from exec, %.1f ms from the press\n", column(theirs, &Sample::noteMs),
                    column(theirs, &Sample::pressToNoteMs));
    }
    std::printf("load average at end %.2f\n", loadAverage());
    stopSpinning = true;
    if (busy > 0) return 0;
    const bool noteInBudget = !hearing || (oursNote >= 0 && oursNote <= kNoteBudgetMs);
    return (ratio >= 0 && ratio <= kBudget && noteInBudget) ? 0 : 1;
}
