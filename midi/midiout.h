#pragma once
// The program's one MIDI output port, shared by both windows: the device list, one open device,
// note, controller and program messages, and the report of every failure.
#include <QString>
#include <cstdint>
#include <functional>

class QComboBox;

// Handle of the open output device; 0 when none is open.
extern std::uint32_t MidiOutHandle;

bool ListMidiDevices(QComboBox* list);
bool OpenMidiDevice(std::int16_t deviceId);
void CloseMidiDevice();
void NoteOn(std::int16_t channel, std::int16_t note, std::int16_t velocity);
void NoteOff(std::int16_t channel, std::int16_t note);
void ControlChange(std::int16_t channel, std::int16_t controller, std::int16_t value);
void ProgramChange(std::int16_t channel, std::int16_t bank, std::int16_t program);
void SendShortMessage(std::int16_t status, std::int16_t data1, std::int16_t data2);
// A note-off for every note the open device has sounding (the port keeps count of them); closing
// the device does the same, so no note outlives the program's use of a device.
void ReleaseSoundingNotes();
void ShowMidiError(std::int16_t code);

namespace midi {
// MidiOutHandle as a thread other than the window's may read it (the MIDI keyboard's).
std::uint32_t openHandle();

// Where ShowMidiError's text goes: by default the platform's message box; tests collect them.
using ErrorPresenter = std::function<void(const QString&)>;
void setErrorPresenter(ErrorPresenter presenter);
void showMessageBox(const QString& text);
}  // namespace midi
