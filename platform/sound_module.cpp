// Where the sound stack is a module (MUYECHAN_SOUND_MODULE, Linux): the functions the program
// calls, forwarded to the module, which is loaded on the first call. That call comes from the
// thread that opens the built-in synthesizer or lists the ports, after the window's face is up.
#include "platform/sound_module.h"

#if defined(MUYECHAN_SOUND_MODULE)
#include <dlfcn.h>

#include <QFile>
#include <unistd.h>

#include "platform/audio/log_categories.h"
#include "platform/audio/rt_log.h"
#include "platform/jack_probe.h"
#include "platform/lazy_library.h"
#include "platform/midi/input_backends.h"
#include "platform/midi/rtmidi_ports.h"
#include "platform/modules.h"

namespace platform {
namespace {

const SoundModule* load() {
    QByteArray error = "not found beside the program nor in its library folder";
    for (const QString& candidate : moduleCandidates(QStringLiteral(MUYECHAN_SOUND_MODULE))) {
        const QByteArray path = QFile::encodeName(candidate);
        if (::access(path.constData(), R_OK) != 0) continue;
        void* module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);  // never unloaded
        if (!module) {
            error = ::dlerror();
            continue;
        }
        const auto entry = reinterpret_cast<SoundModuleEntry>(::dlsym(module, kSoundModuleSymbol));
        const SoundModule* table = entry ? entry() : nullptr;
        if (table && table->version == kSoundModuleVersion) return table;
        error = "it is of another build";
    }
    // As the program would have ended before main() had the libraries been linked to it.
    lazy::cannotLoad(MUYECHAN_SOUND_MODULE, error.constData());
}

// What the module calls back in the program. A program is linked with only the objects it uses,
// so these are named here, with the forwarders: whatever program can load the module has them.
struct CalledBack {
    void (MidiInputSink::*receive)(const std::uint8_t*, std::size_t, std::int64_t) noexcept;
    bool (*isOwnPort)(const QString&);
    void (*log)(RtLogCategory, RtLogLevel, const char*) noexcept;
    const QLoggingCategory& (*audioCategory)();
    std::int64_t (*clock)() noexcept;
    void (*realtime)() noexcept;
    QString (*backendName)(AudioBackend);
};
[[gnu::used]] const CalledBack kCalledBack{&MidiInputSink::receive, &MidiInputService::isOwnPort, &rtLog, &lcAudio,
                                           &monotonicNs,           &raiseToRealtime,             &audioBackendName};

const SoundModule& sound() {
    static const SoundModule* const table = load();
    return *table;
}

}  // namespace

std::unique_ptr<AudioDriver> openPulseDriver(const AudioDriverConfig& config, AudioRenderFunction render,
                                             AudioLostFunction lost, void* user, QString* why) {
    return sound().openPulse(config, render, lost, user, why);
}
std::unique_ptr<AudioDriver> openPipeWireDriver(const AudioDriverConfig& config, AudioRenderFunction render,
                                                AudioLostFunction lost, void* user, QString* why) {
    return sound().openPipeWire(config, render, lost, user, why);
}
std::unique_ptr<AudioDriver> openJackDriver(const AudioDriverConfig& config, AudioRenderFunction render,
                                            AudioLostFunction lost, void* user, QString* why) {
    return sound().openJack(config, render, lost, user, why);
}
std::unique_ptr<AudioDriver> openRtAudioDriver(AudioBackend backend, const AudioDriverConfig& config,
                                               AudioRenderFunction render, void* user, QString* why) {
    return sound().openRtAudio(backend, config, render, user, why);
}
std::shared_ptr<MidiInputBackend> makeAlsaMidiInput() { return sound().alsaMidiInput(); }
std::shared_ptr<MidiInputBackend> makeJackMidiInput() { return sound().jackMidiInput(); }
std::vector<std::shared_ptr<MidiOutputDevice>> RtMidiPortProvider::devices() { return sound().midiPorts(api_); }
bool RtMidiPortProvider::apiAvailable(RtMidi::Api api) { return sound().midiApiAvailable(api); }
bool jackServerAnswers(const char* clientName) { return sound().jackServerAnswers(clientName); }
void keepJackQuiet() { sound().keepJackQuiet(); }

}  // namespace platform
#endif  // MUYECHAN_SOUND_MODULE
