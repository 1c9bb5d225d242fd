#pragma once
// The wave recorder control (the main window's MMC): a device type, a file name, string commands
// carried out at once, two flags, the length and position in milliseconds, and a status
// notification about once a second while a file is open.
//
// Commands (either spelling, any letter case):
//   open    opens FileName for DeviceType "waveaudio". A name without a folder ("Tmp.wav") is a
//           working file in the working folder (setWorkingFolder, else a temporary folder of
//           the control's own): an empty take to record into.
//           A full path is a recording to play; it must be a readable WAV. Opening the file
//           that is already open changes nothing; opening another one closes the first.
//   Record  starts recording into the open working file (after what it holds) and returns.
//   Stop    ends recording or play-back; the position stays where it was.
//   save    writes what was recorded since the open to FileName, never replacing a file. A
//           name that exists, or a folder that cannot be made, is refused at once; the copy
//           itself runs on a worker (saving(), saveProgress, saveFinished), so the window keeps
//           answering while an hour-long take is written. A close or another open meanwhile
//           lets the copy finish; the working file goes when it is done.
//   play    starts play-back of the open file from the position (from the start at its end).
//   Close   releases the device; the working file and anything not saved are gone.
// A command that fails raises nothing and leaves the device as it was: failure() and
// failureText() tell what went wrong, and failed() announces it to whoever shows messages.
//
// Sound: recording takes the program's output mix (the built-in synthesizer and play-back, as
// the user hears it) plus the capture device where one exists, through the shared audio engine's
// taps; play-back is a source mixed into the same output. Worker threads move the audio between
// the engine and the files; the real-time audio callback only touches lock-free rings.
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "controls/take_mixer.h"
#include "controls/wav_file.h"

class QTemporaryDir;
namespace platform {
class AudioEngine;
class PlaybackSource;
}  // namespace platform

namespace controls {

class RecorderControl : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        None,
        UnknownCommand,
        NoDevice,         // open: the device type is not waveaudio, or no file name
        NotOpen,          // nothing is open
        Busy,             // record while playing, play while recording
        Missing,          // open: no such file
        NotWav,           // open, play: not a WAV, or a damaged one
        WorkingFolder,    // open, Record: the working file cannot be made
        ReadOnly,         // Record: the open file is a saved recording, never written to
        NothingRecorded,  // save, play: the take is empty
        Exists,           // save: a file of that name exists and stays as it is
        CannotWrite,      // save: the new file could not be written; the take stays
        TakeInterrupted,  // while recording: the working file could not take more
        OutputGap,        // while recording: the sound output was lost for a moment (silence put in)
    };
    Q_ENUM(Failure)

    // What a recording takes besides the capture device.
    enum class Sources {
        ProgramAndCapture,  // the program's output mix and the capture device
        CaptureOnly,        // the performance is outside the program (an external MIDI device)
    };

    explicit RecorderControl(QObject* parent = nullptr);
    ~RecorderControl() override;

    QString DeviceType;
    QString FileName;
    bool Flag25 = true;  // commands never wait for their end
    bool Flag52 = true;  // nothing depends on it

    void setCommand(const QString& command);
    // Milliseconds recorded since the last open (0 when nothing has been).
    long Length() const;
    // Current position in milliseconds: the end of the take while recording, the point reached
    // while playing.
    long Position() const;
    QString lastCommand() const { return lastCommand_; }

    Failure failure() const { return failure_; }  // of the last command; None when it worked
    QString failureText() const { return failureText_; }

    bool isOpen() const { return open_; }
    bool isRecording() const { return mode_ == Mode::Recording; }
    bool isPlaying() const { return mode_ == Mode::Playing; }
    QString openFile() const { return openPath_; }  // full path of the open file
    QString workingFolder() const;                   // empty until a working file was opened
    // Working files go in this folder (created when needed) rather than a temporary one, so a
    // take survives a crash; its header is kept valid as it grows.
    void setWorkingFolder(const QString& folder) { fixedWorkDir_ = folder; }
    bool saving() const { return saveJob_ != nullptr; }

    void setSources(Sources sources) { sources_ = sources; }
    Sources sources() const { return sources_; }
    // Whether the recording under way (or the last one) takes the capture device.
    bool capturing() const { return capture_; }

    // Plays and records through this engine rather than the program's shared one (tests).
    void useEngine(std::shared_ptr<platform::AudioEngine> engine);

signals:
    void StatusUpdate();
    // A command, or a recording under way, failed; also readable from failure()/failureText().
    void failed(RecorderControl::Failure failure, const QString& text);
    // A save under way: the percentage copied, then whether the file was written.
    void saveProgress(int percent);
    void saveFinished(bool saved);

private:
    enum class Mode { Idle, Recording, Playing };

    void open();
    void record();
    void stop();
    void save();
    void play();
    void close();

    bool fail(Failure failure, const QString& file = {}, const QString& why = {});
    QString resolve(const QString& name, bool* working);
    bool ensureWorkingFolder();
    std::shared_ptr<platform::AudioEngine> engine();
    void closeDevice();
    void stopRecording();
    void stopPlaying(bool reachedEnd);
    void flushTake();
    // What one tap has delivered, at the take's rate: the engine may reopen its stream at
    // another rate in the middle of a take (a server that went away came back, or another one
    // answered), and a WAV has one rate, so those frames are resampled to the take's.
    struct TapFrames {
        std::vector<float> raw;      // as read, at the tap's rate
        std::vector<float> pending;  // at the take's rate, not yet written
        int fromRate = 0;            // the rate being resampled from; 0: none yet
        double pos = 0;              // position of the next frame, counted from `last`
        float last[2] = {0, 0};      // the frame before the current block
        std::chrono::steady_clock::time_point lastRead;  // when the tap last gave frames
        void take(const float* frames, std::size_t count, int rate, int takeRate);
    };
    struct TakeBuffers {
        bool program = false;
        bool capture = false;
        bool gapTold = false;
        std::uint64_t silenceAtStart = 0;  // the tap's silence filled before this recording
        TapFrames out, in;
        std::vector<float> mixOut, mixIn;
        std::vector<std::int16_t> pcm;
    };
    void recordLoop(std::stop_token stop);
    bool pumpTake(TakeBuffers& buffers, bool last = false);
    // Posted by the worker threads.
    Q_INVOKABLE void playEnded(quint64 session);
    Q_INVOKABLE void takeInterrupted(quint64 session, bool full);
    Q_INVOKABLE void gapFilled(quint64 session, qint64 ms);
    std::uint64_t silenceFilled() const;
    struct SaveJob;
    void removeWorkingFile(const QString& path);
    void waitForSave();
    void saveEnded(std::shared_ptr<SaveJob> job);
    void pollSave();

    QString lastCommand_;
    Failure failure_ = Failure::None;
    QString failureText_;
    Sources sources_ = Sources::ProgramAndCapture;
    QTimer status_;

    std::unique_ptr<QTemporaryDir> workDir_;
    QString fixedWorkDir_;
    std::shared_ptr<SaveJob> saveJob_;  // the save being copied, until its end is handled
    QTimer savePoll_;
    int toldPercent_ = -1;
    bool open_ = false;
    bool working_ = false;  // the open file is a working file
    QString openPath_;
    Mode mode_ = Mode::Idle;
    std::uint64_t session_ = 0;  // counts recordings and play-backs, for their late notices
    long positionMs_ = 0;        // while idle

    std::shared_ptr<platform::AudioEngine> fixedEngine_;
    std::shared_ptr<platform::AudioEngine> engine_;  // held while recording or playing
    std::jthread worker_;

    // The take: the working file being written (worker thread while recording, else UI).
    SndFilePtr take_;
    int takeRate_ = 0;
    std::atomic<std::int64_t> takeFrames_{0};
    bool program_ = false;
    bool capture_ = false;
    bool inputOpenedHere_ = false;
    std::unique_ptr<TakeMixer> mixer_;

    // Play-back.
    std::shared_ptr<platform::PlaybackSource> playSource_;
    long playStartMs_ = 0;
    long playLengthMs_ = 0;
    int playRate_ = 48000;  // the engine's rate the played frames count in
};

}  // namespace controls
