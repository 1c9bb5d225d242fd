#include "controls/recorder_control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/audio/audio_engine.h"
#include "platform/audio/audio_stream.h"

Q_LOGGING_CATEGORY(lcRecorder, "muyechan.recorder", QtInfoMsg)

using platform::AudioEngine;
using platform::PlaybackSource;

namespace controls {

namespace {

constexpr std::size_t kChunkFrames = 4096;
constexpr auto kWorkerNap = std::chrono::milliseconds(5);
// A WAV file's sizes are 32-bit: stop a take a little short of 4 GiB (about six hours).
constexpr std::int64_t kMaxTakeBytes = 0xFFFFFFFFll - (1 << 20);

QString displayName(const QString& path) { return QFileInfo(path).fileName(); }

// A sound server's monitor of an output ("Monitor of Built-in Audio", "内置音频 的监视器") is the
// default capture device on many machines without a microphone. It carries what the program
// plays, a few tens of milliseconds late: taken with the program's own output it would put every
// note in the take twice.
bool isMonitorOfAnOutput(const QString& inputName) {
    return inputName.contains(QLatin1String("monitor"), Qt::CaseInsensitive) ||
           inputName.contains(QStringLiteral("监视器"));
}

}  // namespace

RecorderControl::RecorderControl(QObject* parent) : QObject(parent) {
    status_.setInterval(1000);
    connect(&status_, &QTimer::timeout, this, &RecorderControl::StatusUpdate);
}

RecorderControl::~RecorderControl() { closeDevice(); }

void RecorderControl::useEngine(std::shared_ptr<AudioEngine> engine) { fixedEngine_ = std::move(engine); }

std::shared_ptr<AudioEngine> RecorderControl::engine() {
    return fixedEngine_ ? fixedEngine_ : AudioEngine::shared();
}

QString RecorderControl::workingFolder() const { return workDir_ ? workDir_->path() : QString(); }

void RecorderControl::setCommand(const QString& command) {
    lastCommand_ = command;
    failure_ = Failure::None;
    failureText_.clear();
    const QString c = command.trimmed().toLower();
    if (c == QLatin1String("open")) {
        open();
    } else if (c == QLatin1String("record")) {
        record();
    } else if (c == QLatin1String("stop")) {
        stop();
    } else if (c == QLatin1String("save")) {
        save();
    } else if (c == QLatin1String("play")) {
        play();
    } else if (c == QLatin1String("close")) {
        close();
    } else {
        fail(Failure::UnknownCommand, command);
    }
}

bool RecorderControl::fail(Failure failure, const QString& file, const QString& why) {
    const QString name = displayName(file);
    QString text = why;
    if (text.isEmpty()) switch (failure) {
        case Failure::None: return true;
        case Failure::UnknownCommand: text = QStringLiteral("录音机不认识命令“%1”。").arg(file); break;
        case Failure::NoDevice:
            text = QStringLiteral("录音设备没有打开：设备类型不是 waveaudio，或者没有文件名。");
            break;
        case Failure::NotOpen: text = QStringLiteral("录音机没有打开任何文件。"); break;
        case Failure::Busy: text = QStringLiteral("录音机正在录音或放音，请先停止。"); break;
        case Failure::Missing:
            text = QStringLiteral("找不到音频文件“%1”，它可能已被移走或删除。").arg(name);
            break;
        case Failure::NotWav:
            text = QStringLiteral("“%1”不是 WAV 音频文件，或者文件已经损坏，无法播放。").arg(name);
            break;
        case Failure::WorkingFolder:
            text = QStringLiteral("无法在临时文件夹“%1”中建立录音文件，不能录音。请检查它是否存在、是否还有空间。")
                       .arg(QDir::toNativeSeparators(qEnvironmentVariable("TMPDIR", QDir::tempPath())));
            break;
        case Failure::ReadOnly: text = QStringLiteral("已保存的录音不能接着录，请重新开始录音。"); break;
        case Failure::NothingRecorded: text = QStringLiteral("没有录音!"); break;
        case Failure::Exists:
            text = QStringLiteral("“%1”已经存在，录音没有保存，原有的文件没有改动。").arg(name);
            break;
        case Failure::CannotWrite:
            text = QStringLiteral("无法保存录音“%1”：磁盘已满、没有写入权限，或者无法建立文件夹。").arg(name);
            break;
        case Failure::TakeInterrupted:
            text = QStringLiteral("录音无法继续写入临时文件（磁盘可能已满），已经录下的部分仍然保留。");
            break;
    }
    failure_ = failure;
    failureText_ = text;
    qCDebug(lcRecorder, "%s: %s", qPrintable(lastCommand_), qPrintable(text));
    emit failed(failure, text);
    return false;
}

bool RecorderControl::ensureWorkingFolder() {
    if (workDir_ && workDir_->isValid() && QFileInfo(workDir_->path()).isDir()) return true;
    workDir_.reset();
    // Qt gives an empty path for a TMPDIR that does not exist: never fall back to "/".
    const QString temp = QDir::tempPath();
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) return false;
    workDir_ = std::make_unique<QTemporaryDir>(temp + QStringLiteral("/muyechan-recorder-XXXXXX"));
    if (workDir_->isValid()) return true;
    workDir_.reset();
    return false;
}

QString RecorderControl::resolve(const QString& name, bool* working) {
    const QFileInfo info(name);
    *working = info.isRelative();
    if (!*working) return info.absoluteFilePath();
    if (!ensureWorkingFolder()) return {};
    return QDir(workDir_->path()).filePath(info.fileName());
}

void RecorderControl::open() {
    if (DeviceType.compare(QLatin1String("waveaudio"), Qt::CaseInsensitive) != 0 || FileName.trimmed().isEmpty()) {
        fail(Failure::NoDevice);
        return;
    }
    bool working = false;
    const QString path = resolve(FileName, &working);
    if (path.isEmpty()) {
        fail(Failure::WorkingFolder);
        return;
    }
    if (open_ && path == openPath_) return;  // already open: the take and position stay
    if (!working) {
        const WavInfo info = checkWav(path);
        switch (info.check) {
            case WavCheck::Ok: break;
            case WavCheck::Missing: fail(Failure::Missing, path); return;
            case WavCheck::NotAFile:
            case WavCheck::NotWav:
                qCDebug(lcRecorder, "refused %s: %s", qPrintable(path), qPrintable(info.error));
                fail(Failure::NotWav, path);
                return;
        }
    }
    closeDevice();
    if (working) QFile::remove(path);  // a fresh take
    open_ = true;
    working_ = working;
    openPath_ = path;
    positionMs_ = 0;
    status_.start();
}

void RecorderControl::close() {
    if (!open_) {
        fail(Failure::NotOpen);
        return;
    }
    closeDevice();
}

void RecorderControl::closeDevice() {
    stopRecording();
    stopPlaying(false);
    take_.reset();
    if (open_ && working_) QFile::remove(openPath_);
    takeFrames_ = 0;
    takeRate_ = 0;
    open_ = false;
    working_ = false;
    openPath_.clear();
    positionMs_ = 0;
    status_.stop();
}

long RecorderControl::Length() const {
    if (takeRate_ <= 0) return 0;
    return static_cast<long>(takeFrames_.load() * 1000 / takeRate_);
}

long RecorderControl::Position() const {
    switch (mode_) {
        case Mode::Recording: return Length();
        case Mode::Playing: {
            const auto played = static_cast<std::int64_t>(playSource_->playedFrames());
            return std::min(playLengthMs_, playStartMs_ + static_cast<long>(played * 1000 / playRate_));
        }
        case Mode::Idle: break;
    }
    return positionMs_;
}

// --- Recording ---

void RecorderControl::record() {
    if (!open_) {
        fail(Failure::NotOpen);
        return;
    }
    if (!working_) {
        fail(Failure::ReadOnly);
        return;
    }
    if (mode_ == Mode::Recording) return;
    if (mode_ == Mode::Playing) {
        fail(Failure::Busy);
        return;
    }
    auto engine = this->engine();
    if (!take_) {
        take_ = createTake(openPath_, engine->sampleRate());
        if (!take_) {
            qCWarning(lcRecorder, "cannot create %s: %s", qPrintable(openPath_), sf_strerror(nullptr));
            fail(Failure::WorkingFolder);
            return;
        }
        takeRate_ = engine->sampleRate();
        takeFrames_ = 0;
    }
    engine_ = std::move(engine);
    program_ = sources_ == Sources::ProgramAndCapture;
    const bool inputWasOn = engine_->inputActive();
    capture_ = engine_->setInputEnabled(true);
    inputOpenedHere_ = capture_ && !inputWasOn;
    if (capture_ && program_ && isMonitorOfAnOutput(engine_->inputName())) {
        qCInfo(lcRecorder, "not recording %s: it repeats the program's own output", qPrintable(engine_->inputName()));
        capture_ = false;
        if (inputOpenedHere_) engine_->setInputEnabled(false);
        inputOpenedHere_ = false;
    }
    qCDebug(lcRecorder, "recording %s%s at %d Hz", program_ ? "the program's output" : "",
            capture_ ? (program_ ? " and the capture device" : "the capture device") : "", takeRate_);
    mixer_ = std::make_unique<TakeMixer>(takeRate_);
    engine_->outputTap().setEnabled(program_);
    engine_->inputTap().setEnabled(capture_);
    mode_ = Mode::Recording;
    ++session_;
    worker_ = std::jthread([this](std::stop_token stop) { recordLoop(stop); });
}

void RecorderControl::recordLoop(std::stop_token stop) {
    TakeBuffers buffers;
    buffers.out.resize(2 * kChunkFrames);
    buffers.in.resize(2 * kChunkFrames);
    buffers.pcm.resize(2 * kChunkFrames);
    buffers.program = program_;
    buffers.capture = capture_;
    const std::uint64_t session = session_;
    while (!stop.stop_requested()) {
        if (!pumpTake(buffers)) {
            const bool full = takeFrames_.load() * 4 >= kMaxTakeBytes - 44;
            QMetaObject::invokeMethod(this, [this, session, full] { takeInterrupted(session, full); },
                                      Qt::QueuedConnection);
            return;
        }
        std::this_thread::sleep_for(kWorkerNap);
    }
    pumpTake(buffers);  // what arrived up to the stop
}

// Moves what the taps hold into the take; false when the file takes no more.
bool RecorderControl::pumpTake(TakeBuffers& b) {
    bool& program = b.program;
    bool& capture = b.capture;
    std::vector<float>& out = b.out;
    std::vector<float>& in = b.in;
    platform::AudioTap& outTap = engine_->outputTap();
    platform::AudioTap& inTap = engine_->inputTap();
    for (;;) {
        const std::size_t availOut = program ? outTap.availableFrames() : 0;
        std::size_t availIn = capture ? inTap.availableFrames() : 0;
        if (capture && availIn == 0 && !engine_->inputActive()) capture = false;  // the device went away
        std::size_t n = 0;
        if (program && capture) {
            n = std::min(availOut, availIn);
            // One side stalled (a capture stream that stopped delivering): go on with silence for it.
            if (n == 0 && std::max(availOut, availIn) > static_cast<std::size_t>(takeRate_ / 2)) {
                n = std::max(availOut, availIn);
            }
        } else if (program) {
            n = availOut;
        } else if (capture) {
            n = availIn;
        }
        n = std::min(n, kChunkFrames);
        if (n == 0) return true;
        const bool full = (takeFrames_.load() + static_cast<std::int64_t>(n)) * 4 >= kMaxTakeBytes - 44;
        if (full) return false;
        const float* o = nullptr;
        const float* i = nullptr;
        if (program) {
            const std::size_t got = outTap.read(out.data(), n);
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(2 * got), out.begin() + static_cast<std::ptrdiff_t>(2 * n), 0.0f);
            o = out.data();
        }
        if (capture) {
            const std::size_t got = inTap.read(in.data(), n);
            std::fill(in.begin() + static_cast<std::ptrdiff_t>(2 * got), in.begin() + static_cast<std::ptrdiff_t>(2 * n), 0.0f);
            i = in.data();
        }
        mixer_->mix(o, i, n, b.pcm.data());
        const sf_count_t written = sf_writef_short(take_.get(), b.pcm.data(), static_cast<sf_count_t>(n));
        if (written > 0) takeFrames_ += written;
        if (written != static_cast<sf_count_t>(n)) return false;
    }
}

void RecorderControl::stopRecording() {
    if (mode_ != Mode::Recording) return;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    engine_->outputTap().setEnabled(false);
    engine_->inputTap().setEnabled(false);
    if (inputOpenedHere_) engine_->setInputEnabled(false);
    inputOpenedHere_ = false;
    flushTake();
    engine_.reset();
    mode_ = Mode::Idle;
    positionMs_ = Length();
}

void RecorderControl::flushTake() {
    if (!take_) return;
    sf_command(take_.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sf_write_sync(take_.get());
}

void RecorderControl::takeInterrupted(std::uint64_t session, bool full) {
    if (session != session_ || mode_ != Mode::Recording) return;
    stopRecording();
    fail(Failure::TakeInterrupted, {},
         full ? QStringLiteral("录音已达到 WAV 文件的长度上限（约六小时），之后的声音没有录下。") : QString());
}

// --- Play-back ---

void RecorderControl::play() {
    if (!open_) {
        fail(Failure::NotOpen);
        return;
    }
    if (mode_ == Mode::Playing) return;
    if (mode_ == Mode::Recording) {
        fail(Failure::Busy);
        return;
    }
    if (working_) {
        if (!take_ || takeFrames_ == 0) {
            fail(Failure::NothingRecorded);
            return;
        }
        flushTake();
    }
    SF_INFO info{};
    SndFilePtr file = openForReading(openPath_, &info);
    if (!file || info.samplerate <= 0 || info.channels <= 0) {
        fail(Failure::NotWav, openPath_);
        return;
    }
    playLengthMs_ = static_cast<long>(info.frames * 1000 / info.samplerate);
    playStartMs_ = positionMs_ >= playLengthMs_ ? 0 : positionMs_;
    if (playStartMs_ > 0) sf_seek(file.get(), static_cast<sf_count_t>(playStartMs_) * info.samplerate / 1000, SEEK_SET);

    engine_ = engine();
    playRate_ = engine_->sampleRate();
    playSource_ = std::make_shared<PlaybackSource>(static_cast<std::size_t>(playRate_));
    engine_->addSource(playSource_);
    mode_ = Mode::Playing;
    const std::uint64_t session = ++session_;
    auto feeder = std::make_shared<WavFeeder>(std::move(file), info, playRate_);
    worker_ = std::jthread([this, feeder, source = playSource_, session](std::stop_token stop) {
        std::vector<float> block(2 * kChunkFrames);
        while (!stop.stop_requested()) {
            std::size_t room = source->writableFrames();
            while (room >= 256 && !feeder->finished()) {
                const std::size_t n = feeder->produce(block.data(), std::min(room, kChunkFrames));
                if (n == 0) break;
                source->write(block.data(), n);
                room -= n;
            }
            if (feeder->finished() && source->queuedFrames() == 0) {
                QMetaObject::invokeMethod(this, [this, session] { playEnded(session); }, Qt::QueuedConnection);
                return;
            }
            std::this_thread::sleep_for(kWorkerNap);
        }
    });
}

void RecorderControl::stopPlaying(bool reachedEnd) {
    if (mode_ != Mode::Playing) return;
    const long at = reachedEnd ? playLengthMs_ : Position();
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    playSource_->requestClear();
    engine_->removeSource(playSource_);
    playSource_.reset();
    engine_.reset();
    mode_ = Mode::Idle;
    positionMs_ = at;
}

void RecorderControl::playEnded(std::uint64_t session) {
    if (session != session_) return;
    stopPlaying(true);
}

// --- Stop and save ---

void RecorderControl::stop() {
    if (!open_) {
        fail(Failure::NotOpen);
        return;
    }
    stopRecording();
    stopPlaying(false);
}

void RecorderControl::save() {
    if (!open_) {
        fail(Failure::NotOpen);
        return;
    }
    stopRecording();
    if (!take_ || takeFrames_ == 0) {
        fail(Failure::NothingRecorded);
        return;
    }
    bool working = false;
    const QString target = resolve(FileName, &working);
    if (target.isEmpty()) {
        fail(Failure::CannotWrite, FileName);
        return;
    }
    flushTake();
    switch (saveCopy(openPath_, target)) {
        case SaveOutcome::Saved: break;
        case SaveOutcome::Exists: fail(Failure::Exists, target); break;
        case SaveOutcome::CannotWrite: fail(Failure::CannotWrite, target); break;
    }
}

}  // namespace controls
