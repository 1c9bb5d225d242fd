#include <mutex>

#include "platform/audio/log_categories.h"
#include "platform/audio/rt_log.h"
#include "platform/synth/fluid_handles.h"

namespace platform {
namespace {

void fluidLog(int level, const char* message, void*) {
    const bool serious = level == FLUID_PANIC || level == FLUID_ERR;
    if (onRealtimeThread()) {
        rtLog(RtLogCategory::Synth, serious ? RtLogLevel::Warning : RtLogLevel::Debug, message);
    } else if (serious) {
        qCWarning(lcSynth, "%s", message);
    } else {
        qCDebug(lcSynth, "%s", message);
    }
}

}  // namespace

void routeFluidLogToQt() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, &fluidLog, nullptr);
        }
    });
}

}  // namespace platform
