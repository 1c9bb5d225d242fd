#include "platform/midi/rtmidi_ports.h"

#include <QFile>
#include <QLoggingCategory>
#include <memory>

#include "platform/jack_probe.h"

Q_LOGGING_CATEGORY(lcPorts, "muyechan.ports", QtWarningMsg)

namespace platform {
namespace {

constexpr const char* kClientName = "muyechan";

void quietRtMidi(RtMidiError::Type type, const std::string& text, void*) {
    qCDebug(lcPorts, "RtMidi (%d): %s", int(type), text.c_str());
}

std::unique_ptr<RtMidiOut> makeOut(RtMidi::Api api) {
    try {
        auto out = std::make_unique<RtMidiOut>(api, kClientName);
        out->setErrorCallback(quietRtMidi, nullptr);
        return out;
    } catch (const RtMidiError& e) {
        qCDebug(lcPorts, "no %s output: %s", RtMidi::getApiName(api).c_str(), e.what());
        return nullptr;
    }
}

class RtMidiPortDevice : public MidiOutputDevice {
public:
    RtMidiPortDevice(RtMidi::Api api, std::string port) : api_(api), port_(std::move(port)) {}

    QString productName() const override { return QString::fromStdString(port_); }

    int open() override {
        if (!RtMidiPortProvider::apiAvailable(api_)) return MidiErrNotReady;
        out_ = makeOut(api_);
        if (!out_) return MidiErrNoDriver;
        // Port numbers shift as ports come and go; the name is what the user chose.
        const unsigned count = out_->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            if (out_->getPortName(i) != port_) continue;
            try {
                out_->openPort(i, "out");
            } catch (const RtMidiError& e) {
                qCDebug(lcPorts, "open failed: %s", e.what());
                out_.reset();
                return MidiErrAllocated;
            }
            if (!out_->isPortOpen()) break;
            return MidiOk;
        }
        out_.reset();
        return MidiErrNotReady;
    }

    void close() override { out_.reset(); }

    int send(const std::uint8_t* bytes, std::size_t count) override {
        if (!out_) return MidiErrInvalidHandle;
        try {
            out_->sendMessage(bytes, count);
        } catch (const RtMidiError& e) {
            qCDebug(lcPorts, "send failed: %s", e.what());
            return MidiErrNotReady;
        }
        return MidiOk;
    }

private:
    RtMidi::Api api_;
    std::string port_;
    std::unique_ptr<RtMidiOut> out_;
};

}  // namespace

bool RtMidiPortProvider::apiAvailable(RtMidi::Api api) {
    if (api == RtMidi::LINUX_ALSA) {
        // Without the sequencer device ALSA prints to the terminal; do not ask it then.
        return QFile::exists(QStringLiteral("/dev/snd/seq"));
    }
    if (api == RtMidi::UNIX_JACK) return jackServerAnswers("muyechan-probe");
    return true;
}

std::vector<std::shared_ptr<MidiOutputDevice>> RtMidiPortProvider::devices() {
    std::vector<std::shared_ptr<MidiOutputDevice>> result;
    if (!apiAvailable(api_)) return result;
    auto out = makeOut(api_);
    if (!out) return result;
    const unsigned count = out->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = out->getPortName(i);
        // Our own ports are not somewhere to send to.
        if (name.empty() || name.rfind(kClientName, 0) == 0) continue;
        result.push_back(std::make_shared<RtMidiPortDevice>(api_, name));
    }
    return result;
}

}  // namespace platform
