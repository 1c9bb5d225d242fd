/*
 * Implements the recording device: sends append to a list under a mutex, and tests read copies of
 * it, as whole messages or as hex text.
 */
#include "testing/test_devices.h"

#include <QStringList>

namespace testing {

// A refused open returns before the counter, so opens_ counts successes, while closes_ counts
// every call to close.
int RecordingMidiDevice::open() {
    std::lock_guard lock(mutex_);
    if (openResult_ != platform::MidiOk) return openResult_;
    ++opens_;
    open_ = true;
    return platform::MidiOk;
}

void RecordingMidiDevice::close() {
    std::lock_guard lock(mutex_);
    ++closes_;
    open_ = false;
}

int RecordingMidiDevice::send(const std::uint8_t* bytes, std::size_t count) {
    return sendStamped(bytes, count, platform::MidiStamp{});
}

// A refused message leaves no record. The time is taken under the lock, so list order and times
// agree.
int RecordingMidiDevice::sendStamped(const std::uint8_t* bytes, std::size_t count, platform::MidiStamp stamp) {
    std::lock_guard lock(mutex_);
    if (sendResult_ != platform::MidiOk) return sendResult_;
    RecordedMessage m;
    m.packed = 0;
    // Bytes past the third survive in m.bytes alone; missing ones stay 0, so a lone FE reads "FE
    // 00 00".
    for (std::size_t i = 0; i < count && i < 3; ++i) m.packed |= std::uint32_t(bytes[i]) << (8 * i);
    m.bytes.assign(bytes, bytes + count);
    m.time = std::chrono::steady_clock::now();
    m.stamp = stamp;
    messages_.push_back(std::move(m));
    return platform::MidiOk;
}

std::vector<RecordedMessage> RecordingMidiDevice::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

// Takes no lock here because messages() does, and the mutex is not recursive.
QStringList RecordingMidiDevice::hex() const {
    QStringList out;
    for (const auto& m : messages()) out << shortMessageHex(m.packed);
    return out;
}

void RecordingMidiDevice::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

QString shortMessageHex(std::uint32_t packed) {
    return QStringLiteral("%1 %2 %3")
        .arg(packed & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((packed >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((packed >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

}  // namespace testing
