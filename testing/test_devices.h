#pragma once
// Devices that never reach a speaker: a null device that swallows everything and a recording
// device that keeps every message with the time it arrived. The tests and benchmarks install
// them; the program never lists them.
#include <QString>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/midi/output_device.h"

namespace testing {

class NullMidiDevice : public platform::MidiOutputDevice {
public:
    explicit NullMidiDevice(QString name = QStringLiteral("空设备")) : name_(std::move(name)) {}
    QString productName() const override { return name_; }
    int open() override { return platform::MidiOk; }
    void close() override {}
    int send(const std::uint8_t*, std::size_t) override { return platform::MidiOk; }

private:
    QString name_;
};

struct RecordedMessage {
    std::uint32_t packed;  // status + 256 × data 1 + 65536 × data 2, as a short message
    std::vector<std::uint8_t> bytes;  // what went to the wire
    std::chrono::steady_clock::time_point time;
    platform::MidiStamp stamp;  // what the sender said about when it is meant to sound
};

class RecordingMidiDevice : public platform::MidiOutputDevice {
public:
    explicit RecordingMidiDevice(QString name = QStringLiteral("记录设备")) : name_(std::move(name)) {}
    QString productName() const override { return name_; }
    int open() override;
    void close() override;
    int send(const std::uint8_t* bytes, std::size_t count) override;
    int sendStamped(const std::uint8_t* bytes, std::size_t count, platform::MidiStamp stamp) override;

    // Makes the next opens fail with this code (platform::MidiOk to succeed again).
    void failOpenWith(int code) { openResult_ = code; }
    void failSendWith(int code) { sendResult_ = code; }

    std::vector<RecordedMessage> messages() const;
    // The messages as "90 3C 5F" strings, the form the tests compare.
    QStringList hex() const;
    void clear();
    int opens() const { return opens_; }
    int closes() const { return closes_; }
    bool isOpen() const { return open_; }

private:
    QString name_;
    mutable std::mutex mutex_;
    std::vector<RecordedMessage> messages_;
    int openResult_ = platform::MidiOk;
    int sendResult_ = platform::MidiOk;
    int opens_ = 0;
    int closes_ = 0;
    bool open_ = false;
};

// A provider with a fixed list of devices.
class FixedDeviceProvider : public platform::MidiDeviceProvider {
public:
    explicit FixedDeviceProvider(std::vector<std::shared_ptr<platform::MidiOutputDevice>> devices)
        : devices_(std::move(devices)) {}
    std::vector<std::shared_ptr<platform::MidiOutputDevice>> devices() override { return devices_; }

private:
    std::vector<std::shared_ptr<platform::MidiOutputDevice>> devices_;
};

// Formats a packed short message as its three bytes: 6241424 → "90 3C 5F".
QString shortMessageHex(std::uint32_t packed);

}  // namespace testing
