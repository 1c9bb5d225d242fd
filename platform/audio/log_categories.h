#pragma once
// Qt logging categories of the sound path: muyechan.audio (engine, drivers) and muyechan.synth
// (the built-in synthesizer and FluidSynth's own messages). Debug lines are off by default;
// enable them with
//   QT_LOGGING_RULES="muyechan.audio.debug=true;muyechan.synth.debug=true".
#include <QLoggingCategory>

namespace platform {
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcSynth)
}  // namespace platform
