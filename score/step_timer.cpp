#include "score/step_timer.h"

#include <QPointer>

#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace score {

using std::chrono::milliseconds;

namespace {

#ifdef Q_OS_LINUX
// The kernel's sched_attr, as sched_setattr(2) documents it; libc has no wrapper.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime;
    std::uint64_t sched_deadline;
    std::uint64_t sched_period;
    std::uint32_t sched_util_min;
    std::uint32_t sched_util_max;
};
#endif

// Asks the scheduler for short time slices for the calling thread, once per thread. Since
// Linux 6.12 a normal thread may request its slice (0.1–100 ms); a thread with a short slice
// preempts CPU-bound work as soon as it wakes instead of waiting for their slices to run out,
// which is the difference between a step on time and one a few milliseconds late on a busy
// machine. Older kernels ignore the request; policy and nice value stay as they were.
void requestShortSlices() {
#ifdef Q_OS_LINUX
    thread_local bool asked = false;
    if (asked) return;
    asked = true;
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, unsigned(sizeof attr), 0u) != 0) return;
    if (attr.sched_policy != 0 /* SCHED_OTHER */) return;  // leave real-time threads alone
    attr.size = sizeof attr;
    attr.sched_flags = 0;
    attr.sched_runtime = 100'000;  // ns: the shortest slice the kernel grants
    ::syscall(SYS_sched_setattr, 0, &attr, 0u);
#endif
}

}  // namespace

void StepSchedule::scheduleFrom(TimePoint base, TimePoint now) {
    base_ = base;
    due_.reset();
    if (!enabled_ || inTimeout_ || intervalMs_ <= 0) return;
    TimePoint due = base + intervalDuration();
    if (now - due > intervalDuration()) due = now;  // stalled: one late step, no burst
    due_ = due;
}

void StepSchedule::setInterval(int ms, TimePoint now) {
    const bool waiting = due_.has_value();
    intervalMs_ = ms;
    if (!enabled_ || inTimeout_) return;
    // The wait under way keeps its start; a timer that had nothing to wait for starts now.
    scheduleFrom(waiting ? base_ : now, now);
}

void StepSchedule::setEnabled(bool on, TimePoint now) {
    if (!on) {
        enabled_ = false;
        due_.reset();
        return;
    }
    if (enabled_) return;
    enabled_ = true;
    if (inTimeout_) return;  // the handler's own re-enable: endTimeout goes on from the deadline
    scheduleFrom(now, now);
}

void StepSchedule::beginTimeout() {
    last_ = due_;
    due_.reset();
    inTimeout_ = true;
}

void StepSchedule::endTimeout(TimePoint now) {
    inTimeout_ = false;
    scheduleFrom(last_.value_or(now), now);
}

StepTimer::StepTimer(QObject* parent) : StepTimer(Clock{}, parent) {}

StepTimer::StepTimer(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return StepClock::now(); })) {
    waker_.setSingleShot(true);
    waker_.setTimerType(Qt::PreciseTimer);
    connect(&waker_, &QTimer::timeout, this, &StepTimer::wake);
}

void StepTimer::setInterval(int ms) {
    schedule_.setInterval(ms, clock_());
    arm();
}

void StepTimer::setEnabled(bool on) {
    schedule_.setEnabled(on, clock_());
    arm();
}

void StepTimer::arm() {
    const auto due = schedule_.next();
    if (!due) {
        waker_.stop();
        return;
    }
    requestShortSlices();
    // Wake in the last millisecond before the deadline: whole milliseconds left, rounded up,
    // less one. wake() spins the rest.
    const auto left = *due - clock_();
    const qint64 wholeMs = std::chrono::ceil<milliseconds>(left).count() - 1;
    waker_.start(int(qMax<qint64>(0, wholeMs)));
}

void StepTimer::wake() {
    const auto due = schedule_.next();
    if (!due) return;
    if (*due - clock_() > milliseconds(1)) {  // woke early: wait again rather than spin long
        arm();
        return;
    }
    while (clock_() < *due) {
    }
    schedule_.beginTimeout();
    const QPointer<StepTimer> alive(this);
    emit timeout();
    if (!alive) return;
    schedule_.endTimeout(clock_());
    arm();
}

}  // namespace score
