/*
 * Keeps a table of open MIDI outputs by handle, sends packed short messages to them and remembers
 * which notes and pedals each one is holding. A caller lists the devices first, opens one by its
 * index in that listing and then sends through the handle it got. A message is unpacked, checked,
 * stamped and delivered, and only then does it change the record of sounding notes, which closing
 * uses to silence the device. Public methods call one another with the mutex held, so it has to be
 * one that the same thread can lock again.
 */
#include "platform/midi/output_service.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>

namespace platform {

MidiOutputService& MidiOutputService::instance() {
    static MidiOutputService service;
    return service;
}

// The reset comes before the new mapper and providers are stored, so handles opened under the old
// setup are closed and their notes released first.
void MidiOutputService::configure(std::shared_ptr<MidiOutputDevice> mapper,
                                  std::vector<std::shared_ptr<MidiDeviceProvider>> providers) {
    const std::lock_guard lock(mutex_);
    reset();
    mapper_ = std::move(mapper);
    providers_ = std::move(providers);
}

// Takes the first entry afresh on each pass, because close() erases it from the table and an
// iterator kept across the call would be invalid.
void MidiOutputService::reset() {
    const std::lock_guard lock(mutex_);
    while (!open_.empty()) close(open_.begin()->first);
    snapshot_.clear();
    providers_.clear();
    mapper_.reset();
}

// Rebuilds the snapshot that device ids index, so an id holds only until the next call. Devices
// already open are unaffected, as their table entries share ownership of them.
int MidiOutputService::deviceCount() {
    const std::lock_guard lock(mutex_);
    snapshot_.clear();
    for (auto& provider : providers_) {
        for (auto& device : provider->devices()) snapshot_.push_back(std::move(device));
    }
    return static_cast<int>(snapshot_.size());
}

int MidiOutputService::productName(int deviceId, QString* name) const {
    const std::lock_guard lock(mutex_);
    // The id -1 means the mapper, which is neither in the snapshot nor in the count.
    if (deviceId == -1) {
        if (!mapper_) return MidiErrBadDeviceId;
        *name = mapper_->productName();
        return MidiOk;
    }
    if (deviceId < 0 || deviceId >= static_cast<int>(snapshot_.size())) return MidiErrBadDeviceId;
    *name = snapshot_[deviceId]->productName();
    return MidiOk;
}

// On failure the handle is left at 0 and nothing enters the table; an entry is made only after the
// device itself has opened.
int MidiOutputService::open(int deviceId, std::uint32_t* handle) {
    const std::lock_guard lock(mutex_);
    *handle = 0;
    std::shared_ptr<MidiOutputDevice> device;
    if (deviceId == -1) {
        device = mapper_;
    } else if (deviceId >= 0 && deviceId < static_cast<int>(snapshot_.size())) {
        device = snapshot_[deviceId];
    }
    if (!device) return MidiErrBadDeviceId;
    // One open per device, as a port can have only one writer here.
    for (auto& [h, d] : open_) {
        if (d.device == device) return MidiErrAllocated;
    }
    const int result = device->open();
    if (result != MidiOk) return result;
    *handle = nextHandle_++;
    open_[*handle] = OpenDevice{device, {}, {}};
    return MidiOk;
}

int MidiOutputService::close(std::uint32_t handle) {
    const std::lock_guard lock(mutex_);
    auto it = open_.find(handle);
    if (it == open_.end()) return MidiErrInvalidHandle;
    // Must come before the device is closed, since the note-offs still have to go through it.
    releaseSoundingNotes(handle);
    it->second.device->close();
    open_.erase(it);
    return MidiOk;
}

// Returns a copy, so the caller can read it without the lock; an unknown handle gives an empty
// set.
MidiOutputService::SoundingNotes MidiOutputService::soundingNotes(std::uint32_t handle) const {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(handle);
    return it == open_.end() ? SoundingNotes{} : it->second.sounding;
}

// Sends a note-off for each note on record and lifts each held pedal, straight through send()
// without a stamp. The result counts the note-offs only: two notes under a held pedal send three
// messages and return 2.
int MidiOutputService::releaseSoundingNotes(std::uint32_t handle) {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(handle);
    if (it == open_.end()) return 0;
    int sent = 0;
    bool any = false;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        for (std::uint8_t note = 0; note < 128; ++note) {
            if (!it->second.sounding[channel].test(note)) continue;
            const std::uint8_t off[3] = {static_cast<std::uint8_t>(0x80 | channel), note, 0};
            // A device that fails here is going away anyway; the note is forgotten either way.
            it->second.device->send(off, 3);
            ++sent;
        }
        // Has to be read before the reset on the next line, which would make it false. Listeners
        // are then told once, after the loop, not once per note.
        any = any || it->second.sounding[channel].any();
        it->second.sounding[channel].reset();
        if (it->second.sustained.test(channel)) {
            // A held pedal would keep the released notes sounding.
            const std::uint8_t up[3] = {static_cast<std::uint8_t>(0xB0 | channel), 64, 0};
            it->second.device->send(up, 3);
        }
    }
    it->second.sustained.reset();
    if (any) soundingChanged();
    return sent;
}

// Returns true only if the set changed, so a repeated note-on notifies nobody. A note-on with
// velocity 0 counts as a release: 90 3C 00 fails the first test and clears note 60 in the second.
bool MidiOutputService::track(SoundingNotes& sounding, const std::uint8_t* bytes) {
    const int kind = bytes[0] & 0xF0, channel = bytes[0] & 0x0F;
    const std::bitset<128> before = sounding[channel];
    if (kind == 0x90 && bytes[2] > 0) {
        sounding[channel].set(bytes[1]);
    } else if (kind == 0x80 || kind == 0x90) {
        sounding[channel].reset(bytes[1]);
    } else if (kind == 0xB0 && (bytes[1] == 120 || bytes[1] == 123)) {
        sounding[channel].reset();  // all sound off, all notes off
    }
    return sounding[channel] != before;
}

int MidiOutputService::addSoundingListener(SoundingListener listener) {
    const std::lock_guard lock(mutex_);
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void MidiOutputService::removeSoundingListener(int id) {
    const std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// Both callers hold the mutex, so listeners run under it, on the thread that sent or released the
// notes.
void MidiOutputService::soundingChanged() const {
    for (const auto& [id, listener] : listeners_) listener();
}

bool MidiOutputService::isMapperHandle(std::uint32_t handle) const {
    const std::lock_guard lock(mutex_);
    const auto it = open_.find(handle);
    return it != open_.end() && mapper_ && it->second.device == mapper_;
}

// Length in bytes including the status, or 0 for a data byte, which cannot start a message. For
// example 0x93 gives 3 and 0xC5 gives 2.
int MidiOutputService::messageLength(std::uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xC0) return 3;
    if (status < 0xE0) return 2;
    if (status < 0xF0) return 3;
    switch (status) {
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        default: return 1;
    }
}

// The status is in the lowest byte: 0x643C90 unpacks to 90 3C 64, note 60 on channel 0 at velocity
// 100. Bytes beyond the message's length are neither checked nor sent.
int MidiOutputService::shortMessage(std::uint32_t handle, std::uint32_t packed) {
    const std::lock_guard lock(mutex_);
    auto it = open_.find(handle);
    if (it == open_.end()) return MidiErrInvalidHandle;
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(packed & 0xFF),
                                   static_cast<std::uint8_t>((packed >> 8) & 0xFF),
                                   static_cast<std::uint8_t>((packed >> 16) & 0xFF)};
    const int length = messageLength(bytes[0]);
    if (length == 0) return MidiErrBadData;
    for (int i = 1; i < length; ++i) {
        if (bytes[i] > 0x7F) return MidiErrBadData;
    }
    // A program change travels as its two bytes: a third would be read as running status.
    const int result = it->second.device->sendStamped(bytes, static_cast<std::size_t>(length), stampNow());
    // Controller 64 is the sustain pedal, down from value 64 upwards. Pedal and notes are recorded
    // only if the device took the message, so the record follows what it was really given.
    if (result == MidiOk && (bytes[0] & 0xF0) == 0xB0 && bytes[1] == 64)
        it->second.sustained.set(bytes[0] & 0x0F, bytes[2] >= 64);
    if (result == MidiOk && track(it->second.sounding, bytes)) soundingChanged();
    return result;
}

QString MidiOutputService::errorText(int code) {
    switch (code) {
        case MidiOk:
            return QCoreApplication::translate("MidiOut", "操作成功。");
        case MidiErrUnspecified:
            return QCoreApplication::translate("MidiOut", "MIDI 设备发生了未知错误。");
        case MidiErrBadDeviceId:
            return QCoreApplication::translate("MidiOut",
                                               "指定的 MIDI 设备编号超出范围，该设备不存在。");
        case MidiErrAllocated:
            return QCoreApplication::translate("MidiOut",
                                               "指定的 MIDI 设备已被占用，请等它空闲后再试。");
        case MidiErrInvalidHandle:
            return QCoreApplication::translate(
                "MidiOut", "MIDI 设备句柄无效：没有打开任何输出设备，或设备已关闭。");
        case MidiErrNoDriver:
            return QCoreApplication::translate("MidiOut", "没有安装可用的 MIDI 驱动程序。");
        case MidiErrNoMemory:
            return QCoreApplication::translate("MidiOut", "系统内存不足，无法完成 MIDI 操作。");
        case MidiErrNotReady:
            return QCoreApplication::translate("MidiOut", "MIDI 设备已断开或尚未就绪。");
        case MidiErrBadData:
            return QCoreApplication::translate("MidiOut",
                                               "MIDI 消息的数据超出 0 到 127 的范围，未发送。");
        default:
            // A code without a text of its own is shown by number, so 3 appears in place of %1.
            return QCoreApplication::translate("MidiOut", "MIDI 设备错误（代码 %1）。").arg(code);
    }
}

namespace {
// One per thread, so a score's scheduled step does not alter the stamps of notes played live from
// another thread.
thread_local MidiStamp scheduledStamp;  // scheduled false: none in force
}

// While this object lives, messages sent from its thread carry the given time. The previous stamp
// is kept and put back by the destructor, so scopes can nest, provided they end in reverse order
// on the same thread.
MidiOutputService::Scheduled::Scheduled(std::int64_t ns) : saved_(scheduledStamp) {
    scheduledStamp = MidiStamp{ns, true};
}

MidiOutputService::Scheduled::~Scheduled() { scheduledStamp = saved_; }

MidiStamp MidiOutputService::stampNow() {
    if (scheduledStamp.scheduled) return scheduledStamp;
    return MidiStamp{std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count(),
                     false};
}

}  // namespace platform
