/*
 * Puts three recording devices behind the MIDI output service for the lifetime of one object: a
 * mapper and, unless the caller declines them, two ports from a single provider. Tests play
 * through the program's usual MIDI code, then read the messages from the devices and the error
 * texts from the list. The service and the error presenter are global, so the destructor undoes
 * both.
 */
#pragma once
// Installs recording devices in place of the real ones and collects what ShowMidiError says.
#include <QStringList>
#include <memory>

#include "midi/midiout.h"
#include "platform/midi/output_service.h"
#include "testing/test_devices.h"

struct MidiFixture {
    std::shared_ptr<testing::RecordingMidiDevice> mapper =
        std::make_shared<testing::RecordingMidiDevice>(QStringLiteral("内置合成器"));
    std::shared_ptr<testing::RecordingMidiDevice> port0 =
        std::make_shared<testing::RecordingMidiDevice>(QStringLiteral("外部端口 A"));
    std::shared_ptr<testing::RecordingMidiDevice> port1 =
        std::make_shared<testing::RecordingMidiDevice>(QStringLiteral("外部端口 B"));
    QStringList errors;

    explicit MidiFixture(bool withPorts = true) {
        std::vector<std::shared_ptr<platform::MidiDeviceProvider>> providers;
        if (withPorts) {
            providers.push_back(std::make_shared<testing::FixedDeviceProvider>(
                std::vector<std::shared_ptr<platform::MidiOutputDevice>>{port0, port1}));
        }
        platform::MidiOutputService::instance().configure(mapper, providers);
        MidiOutHandle = 0;
        midi::setErrorPresenter([this](const QString& text) { errors << text; });
    }
    ~MidiFixture() {
        CloseMidiDevice();
        platform::MidiOutputService::instance().reset();
        // The presenter captures this, so it must not outlive the fixture.
        midi::setErrorPresenter({});
    }
};
