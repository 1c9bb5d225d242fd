#include "platform/midi/background_open.h"

namespace platform {
namespace {

bool isNoteOn(const std::uint8_t* bytes, std::size_t count) {
    return count == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0;
}

}  // namespace

BackgroundOpenDevice::BackgroundOpenDevice(std::shared_ptr<MidiOutputDevice> device) : device_(std::move(device)) {}

BackgroundOpenDevice::~BackgroundOpenDevice() { close(); }

QString BackgroundOpenDevice::productName() const { return device_->productName(); }

int BackgroundOpenDevice::open() {
    if (open_) return MidiErrAllocated;
    if (opener_.joinable()) opener_.join();
    {
        std::lock_guard lock(mutex_);
        finished_ = false;
        result_ = MidiOk;
        queued_.clear();
    }
    open_ = true;
    opener_ = std::thread([this] {
        const int result = device_->open();
        std::lock_guard lock(mutex_);
        result_ = result;
        if (result == MidiOk) {
            for (const auto& m : queued_) device_->sendStamped(m.bytes.data(), m.bytes.size(), m.stamp);
        }
        queued_.clear();
        finished_ = true;
        opened_.notify_all();
    });
    return MidiOk;
}

int BackgroundOpenDevice::waitUntilOpened() {
    if (!open_) return MidiErrInvalidHandle;
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return finished_; });
    return result_;
}

void BackgroundOpenDevice::close() {
    if (!open_) return;
    open_ = false;
    opener_.join();
    if (result_ == MidiOk) device_->close();
}

int BackgroundOpenDevice::send(const std::uint8_t* bytes, std::size_t count) {
    return sendStamped(bytes, count, MidiStamp{});
}

int BackgroundOpenDevice::sendStamped(const std::uint8_t* bytes, std::size_t count, MidiStamp stamp) {
    if (!open_) return MidiErrInvalidHandle;
    std::unique_lock lock(mutex_);
    if (!finished_) {
        if (!isNoteOn(bytes, count)) {
            queued_.push_back(Queued{{bytes, bytes + count}, stamp});
            return MidiOk;
        }
        // The first note waits for the sound, rather than sounding late and short.
        opened_.wait(lock, [this] { return finished_; });
    }
    if (result_ != MidiOk) return result_;
    return device_->sendStamped(bytes, count, stamp);
}

}  // namespace platform
