#include "score/step_timer.h"

#include <QPointer>

namespace score {

using std::chrono::milliseconds;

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
