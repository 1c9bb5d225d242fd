#pragma once
// The score player's clock. The player performs a step in the handler of timeout(), sets the
// wait before the next one with setInterval() and enables the timer again. A timer re-armed
// that way counts each wait from the end of the handler, so the handler's own time and every
// wake-up delay add up over a score. StepTimer counts each wait from the deadline of the
// timeout being handled instead: step k of a run falls at start + the sum of the waits before
// it, on the monotonic clock, however long the handlers take.
//
// Rules, in the terms of the Timer-like surface:
//   * Enabled from the stopped state outside its own timeout handler (a fresh start): the first
//     deadline is now + interval.
//   * Enabled inside the handler of its own timeout — whether the handler disabled it first or
//     left it enabled — or simply left enabled when the handler returns: the next deadline is
//     the handled deadline + interval (the interval as it is when the handler returns).
//   * A next deadline more than one interval in the past (the machine stalled, or a handler
//     ran long) is moved to now: one late step, then the steps go on from there, no burst.
//   * Timeouts never nest: nothing is armed while the handler runs, even when it pumps events.
//   * setEnabled(true) on a running timer changes nothing. setInterval() on a running timer
//     re-times the wait under way from where that wait began.
//   * An interval of 0 or less schedules nothing, as long as it stays so.
//
// The waiting: a Qt::PreciseTimer single shot for the whole milliseconds before the deadline,
// less one, then a spin of at most a millisecond to the deadline itself.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace score {

using StepClock = std::chrono::steady_clock;

// The rules above with the time passed in: no timers, no clock. StepTimer drives one.
class StepSchedule {
public:
    using TimePoint = StepClock::time_point;

    void setInterval(int ms, TimePoint now);
    int interval() const { return intervalMs_; }
    void setEnabled(bool on, TimePoint now);
    bool isEnabled() const { return enabled_; }

    // The timeout due at next() is being handled.
    void beginTimeout();
    // The handler returned at `now`.
    void endTimeout(TimePoint now);
    bool inTimeout() const { return inTimeout_; }

    // When the next timeout is due; nothing while disabled, while the interval is not positive
    // or while a handler runs.
    std::optional<TimePoint> next() const { return due_; }
    // The deadline of the timeout handled last (or being handled).
    std::optional<TimePoint> lastDeadline() const { return last_; }

private:
    std::chrono::milliseconds intervalDuration() const { return std::chrono::milliseconds(intervalMs_); }
    // A next deadline from `base`, moved to `now` when it is more than one interval late.
    void scheduleFrom(TimePoint base, TimePoint now);

    int intervalMs_ = 0;
    bool enabled_ = false;
    bool inTimeout_ = false;
    TimePoint base_{};               // where the wait under way began
    std::optional<TimePoint> due_;   // the next deadline
    std::optional<TimePoint> last_;  // deadline of the timeout handled last
};

class StepTimer : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<StepClock::time_point()>;

    explicit StepTimer(QObject* parent = nullptr);
    // With another clock: the tests' clock, which moves only when they say.
    explicit StepTimer(Clock clock, QObject* parent = nullptr);

    void setInterval(int ms);
    int interval() const { return schedule_.interval(); }
    void setEnabled(bool on);
    bool isEnabled() const { return schedule_.isEnabled(); }
    void start() { setEnabled(true); }
    void stop() { setEnabled(false); }

    // When the next timeout is due (see StepSchedule::next) and the deadline of the one handled
    // last; for the player's own bookkeeping and for the tests.
    std::optional<StepClock::time_point> nextDeadline() const { return schedule_.next(); }
    std::optional<StepClock::time_point> lastDeadline() const { return schedule_.lastDeadline(); }

signals:
    void timeout();

private:
    void arm();
    void wake();

    Clock clock_;
    StepSchedule schedule_;
    QTimer waker_;
};

}  // namespace score
