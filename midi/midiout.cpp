/*
 * Keeps one output device open through the output service and turns note, controller and program
 * calls into packed short messages for it. The handle lives twice: MidiOutHandle for the window's
 * code, and an atomic copy that opening and closing keep in step for other threads. Nonzero
 * results from the service are turned into text and passed to a replaceable presenter.
 */
#include "midi/midiout.h"

#include <QComboBox>
#include <QLoggingCategory>
#include <atomic>

#include "platform/midi/output_service.h"
#include "platform/ui/message_box.h"

Q_LOGGING_CATEGORY(lcMidi, "muyechan.midi")

std::uint32_t MidiOutHandle = 0;

namespace midi {
namespace {
std::atomic<std::uint32_t> publishedHandle{0};

ErrorPresenter& presenter() {
    static ErrorPresenter p = showMessageBox;
    return p;
}
}  // namespace

std::uint32_t openHandle() { return publishedHandle.load(std::memory_order_acquire); }

// An empty function brings the message box back, so the presenter can be called without a check.
void setErrorPresenter(ErrorPresenter p) { presenter() = p ? std::move(p) : showMessageBox; }

void showMessageBox(const QString& text) { platform::showMessage(text); }
}  // namespace midi

using platform::MidiOutputService;

// Each item carries its device number as data, because a device whose name can't be read is
// skipped and rows then no longer match numbers.
bool ListMidiDevices(QComboBox* list) {
    auto& service = MidiOutputService::instance();
    list->clear();
    bool any = false;
    QString name;
    if (service.productName(-1, &name) == platform::MidiOk) {
        list->addItem(name, -1);
        any = true;
    }
    const int count = service.deviceCount();
    for (int i = 0; i < count; ++i) {
        if (service.productName(i, &name) != platform::MidiOk) continue;
        list->addItem(name, i);
        any = true;
    }
    // A freshly filled list has no selection; the caller's choice then opens the device.
    const QSignalBlocker block(list);
    list->setCurrentIndex(-1);
    return any;
}

// Success is judged by the handle, not by the result code, which only decides whether an error is
// shown.
bool OpenMidiDevice(std::int16_t deviceId) {
    CloseMidiDevice();
    const int result = MidiOutputService::instance().open(deviceId, &MidiOutHandle);
    midi::publishedHandle.store(MidiOutHandle, std::memory_order_release);
    if (result != platform::MidiOk) ShowMidiError(static_cast<std::int16_t>(result));
    return MidiOutHandle != 0;
}

void CloseMidiDevice() {
    if (MidiOutHandle == 0) return;
    // Withdrawn before the close, so a thread asking from here on gets 0 and not a handle that is
    // being closed.
    midi::publishedHandle.store(0, std::memory_order_release);
    const int result = MidiOutputService::instance().close(MidiOutHandle);
    if (result != platform::MidiOk) ShowMidiError(static_cast<std::int16_t>(result));
    MidiOutHandle = 0;
}

// Channels count from 0 to 15; 16 would give 0xA0, another kind of message.
void NoteOn(std::int16_t channel, std::int16_t note, std::int16_t velocity) {
    SendShortMessage(static_cast<std::int16_t>(0x90 + channel), note, velocity);
}

void NoteOff(std::int16_t channel, std::int16_t note) {
    SendShortMessage(static_cast<std::int16_t>(0x80 + channel), note, 0);
}

void ControlChange(std::int16_t channel, std::int16_t controller, std::int16_t value) {
    SendShortMessage(static_cast<std::int16_t>(0xB0 + channel), controller, value);
}

// The bank goes first, as controller 0, since a synthesizer applies it at the next program change.
void ProgramChange(std::int16_t channel, std::int16_t bank, std::int16_t program) {
    ControlChange(channel, 0, bank);
    SendShortMessage(static_cast<std::int16_t>(0xC0 + channel), program, 0);
}

void SendShortMessage(std::int16_t status, std::int16_t data1, std::int16_t data2) {
    // A data byte outside 0–127 would turn into a status byte on the wire: drop the message.
    if (status < 0x80 || status > 0xFF || data1 < 0 || data1 > 127 || data2 < 0 || data2 > 127) {
        qCWarning(lcMidi, "dropped a short message with bytes out of range: %d %d %d", status,
                  data1, data2);
        return;
    }
    // Status sits in the lowest byte: 0x90, 60, 100 becomes 0x643C90.
    const std::uint32_t packed = std::uint32_t(status) + 256u * std::uint32_t(data1) +
                                 65536u * std::uint32_t(data2);
    const int result = MidiOutputService::instance().shortMessage(MidiOutHandle, packed);
    if (result != platform::MidiOk) ShowMidiError(static_cast<std::int16_t>(result));
}

void ReleaseSoundingNotes() {
    if (MidiOutHandle != 0) MidiOutputService::instance().releaseSoundingNotes(MidiOutHandle);
}

void ShowMidiError(std::int16_t code) { midi::presenter()(MidiOutputService::errorText(code)); }
