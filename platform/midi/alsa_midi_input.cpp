// ALSA sequencer input through RtMidi: one RtMidiIn for each connected source. RtMidi gives the
// time between events from the sequencer's real-time queue; the first event's time is taken as
// the earliest its events have ever arrived, so the stamps keep the played rhythm and never lie
// in the future.
#include <RtMidi.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <chrono>
#include <map>
#include <mutex>

#include "platform/midi/input_backends.h"
#include "platform/midi/rtmidi_ports.h"

Q_DECLARE_LOGGING_CATEGORY(lcMidiIn)

namespace platform {
namespace {

void quietRtMidi(RtMidiError::Type type, const std::string& text, void*) {
    qCDebug(lcMidiIn, "RtMidi (%d): %s", int(type), text.c_str());
}

std::unique_ptr<RtMidiIn> makeIn() {
    try {
        auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "muyechan-in", 1024);
        in->setErrorCallback(quietRtMidi, nullptr);
        return in;
    } catch (const RtMidiError& e) {
        qCDebug(lcMidiIn, "no ALSA input: %s", e.what());
        return nullptr;
    }
}

// "Client:Port 20:0": sound cards' and USB keyboards' clients are the kernel's (below 128);
// 0 is the system's, 14 Midi Through.
bool isKernelDevice(const std::string& name) {
    static const QRegularExpression address(QStringLiteral("(\\d+):(\\d+)$"));
    const auto m = address.match(QString::fromStdString(name));
    if (!m.hasMatch()) return false;
    const int client = m.captured(1).toInt();
    return client >= 16 && client < 128;
}

struct Timing {
    MidiInputSink* sink = nullptr;
    double played = 0;          // seconds since the first event, by the queue's stamps
    bool first = true;
    std::int64_t offsetNs = 0;  // the monotonic time of `played` = 0
};

void onMessage(double delta, std::vector<unsigned char>* message, void* arg) {
    auto* t = static_cast<Timing*>(arg);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    t->played += t->first ? 0 : delta;
    const auto playedNs = static_cast<std::int64_t>(t->played * 1e9);
    if (t->first || now - playedNs < t->offsetNs) t->offsetNs = now - playedNs;
    t->first = false;
    t->sink->receive(message->data(), message->size(), playedNs + t->offsetNs);
}

class AlsaMidiInput final : public MidiInputBackend {
public:
    std::vector<MidiSourceInfo> sources() override {
        std::lock_guard lock(mutex_);
        if (!RtMidiPortProvider::apiAvailable(RtMidi::LINUX_ALSA)) return {};
        if (!lister_) lister_ = makeIn();
        if (!lister_) return {};
        std::vector<MidiSourceInfo> result;
        const unsigned count = lister_->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = lister_->getPortName(i);
            if (name.empty()) continue;
            result.push_back({QString::fromStdString(name), isKernelDevice(name)});
        }
        return result;
    }

    bool connect(const QString& name, MidiInputSink* sink) override {
        std::lock_guard lock(mutex_);
        auto in = makeIn();
        if (!in) return false;
        const std::string wantedName = name.toStdString();
        auto timing = std::make_unique<Timing>();
        timing->sink = sink;
        for (unsigned i = 0; i < in->getPortCount(); ++i) {
            if (in->getPortName(i) != wantedName) continue;
            try {
                in->ignoreTypes(true, true, true);  // system exclusive, clock, active sensing
                in->setCallback(onMessage, timing.get());
                in->openPort(i, "in");
            } catch (const RtMidiError& e) {
                qCDebug(lcMidiIn, "open failed: %s", e.what());
                return false;
            }
            if (!in->isPortOpen()) return false;
            open_[sink] = Open{std::move(timing), std::move(in)};
            return true;
        }
        return false;
    }

    void disconnect(MidiInputSink* sink) override {
        std::lock_guard lock(mutex_);
        // Closing the port joins RtMidi's reading thread: no call into the sink after this.
        open_.erase(sink);
    }

private:
    struct Open {
        std::unique_ptr<Timing> timing;
        std::unique_ptr<RtMidiIn> in;  // closed first: its thread writes into `timing`
    };
    std::mutex mutex_;
    std::unique_ptr<RtMidiIn> lister_;
    std::map<MidiInputSink*, Open> open_;
};

}  // namespace

std::shared_ptr<MidiInputBackend> makeAlsaMidiInput() { return std::make_shared<AlsaMidiInput>(); }

}  // namespace platform
