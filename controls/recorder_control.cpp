#include "controls/recorder_control.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/audio/audio_engine.h"
#include "platform/audio/audio_stream.h"
#include "platform/files.h"

Q_LOGGING_CATEGORY(lcRecorder, "muyechan.recorder", QtInfoMsg)

using platform::AudioEngine;
using platform::PlaybackSource;

namespace controls {

namespace {

constexpr std::size_t kChunkFrames = 4096;
constexpr auto kWorkerNap = std::chrono::milliseconds(5);
// A side that has given nothing for this long, while the other has more than half a second
// waiting, has stalled.
constexpr auto kStalledAfter = std::chrono::milliseconds(500);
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

// A save being copied by its worker. The UI thread may move the source aside (a close or a new
// take while the copy runs) and ask the worker to remove it when done.
struct RecorderControl::SaveJob {
    std::mutex mutex;
    QString source;             // guarded
    bool removeSource = false;  // guarded
    bool finished = false;      // guarded
    bool linked = false;        // guarded: saved as a second name of the working file
    QString target;
    SaveOutcome outcome = SaveOutcome::CannotWrite;  // read after the thread is joined
    std::atomic<int> percent{-1};
    std::atomic<bool> done{false};
    std::jthread thread;
};

RecorderControl::RecorderControl(QObject* parent) : QObject(parent) {
    status_.setInterval(1000);
    connect(&status_, &QTimer::timeout, this, &RecorderControl::StatusUpdate);
    savePoll_.setInterval(30);
    connect(&savePoll_, &QTimer::timeout, this, &RecorderControl::pollSave);
}

RecorderControl::~RecorderControl() {
    closeDevice();
    waitForSave();  // a recording being saved is never cut short
}

void RecorderControl::useEngine(std::shared_ptr<AudioEngine> engine) { fixedEngine_ = std::move(engine); }

std::shared_ptr<AudioEngine> RecorderControl::engine() {
    return fixedEngine_ ? fixedEngine_ : AudioEngine::shared();
}

QString RecorderControl::workingFolder() const {
    if (!fixedWorkDir_.isEmpty()) return fixedWorkDir_;
    return workDir_ ? workDir_->path() : QString();
}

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
        case Failure::UnknownCommand:
            text = QCoreApplication::translate("Recorder", "录音机不认识命令“%1”。").arg(file);
            break;
        case Failure::NoDevice:
            text = QCoreApplication::translate(
                "Recorder", "录音设备没有打开：设备类型不是 waveaudio，或者没有文件名。");
            break;
        case Failure::NotOpen:
            text = QCoreApplication::translate("Recorder", "录音机没有打开任何文件。");
            break;
        case Failure::Busy:
            text = QCoreApplication::translate("Recorder", "录音机正在录音或放音，请先停止。");
            break;
        case Failure::Missing:
            text = QCoreApplication::translate("Recorder",
                                               "找不到音频文件“%1”，它可能已被移走或删除。")
                       .arg(name);
            break;
        case Failure::NotWav:
            text = QCoreApplication::translate(
                       "Recorder", "“%1”不是 WAV 音频文件，或者文件已经损坏，无法播放。")
                       .arg(name);
            break;
        case Failure::WorkingFolder:
            text =
                QCoreApplication::translate(
                    "Recorder",
                    "无法在录音文件夹“%"
                    "1”中建立录音文件，不能录音。请检查它是否存在、是否还有空间。")
                    .arg(QDir::toNativeSeparators(
                        fixedWorkDir_.isEmpty() ? qEnvironmentVariable("TMPDIR", QDir::tempPath())
                                                : fixedWorkDir_));
            break;
        case Failure::ReadOnly:
            text =
                QCoreApplication::translate("Recorder", "已保存的录音不能接着录，请重新开始录音。");
            break;
        case Failure::NothingRecorded:
            text = QCoreApplication::translate("Recorder", "没有录音!");
            break;
        case Failure::Exists:
            text = QCoreApplication::translate("Recorder",
                                               "“%1”已经存在，录音没有保存，原有的文件没有改动。")
                       .arg(name);
            break;
        case Failure::CannotWrite:
            text = QCoreApplication::translate(
                       "Recorder", "无法保存录音“%1”：磁盘已满、没有写入权限，或者无法建立文件夹。")
                       .arg(name);
            break;
        case Failure::OutputGap:  // always told with its length
            break;
        case Failure::TakeInterrupted:
            text = QCoreApplication::translate(
                       "Recorder", "录音无法继续写入录音文件夹“%1”（磁盘可能已满），录音已经停止；已经录下的部分仍然保留，可以保存。")
                       .arg(QDir::toNativeSeparators(workingFolder()));
            break;
    }
    failure_ = failure;
    failureText_ = text;
    qCDebug(lcRecorder, "%s: %s", qPrintable(lastCommand_), qPrintable(text));
    emit failed(failure, text);
    return false;
}

bool RecorderControl::ensureWorkingFolder() {
    if (!fixedWorkDir_.isEmpty()) {
        const QFileInfo folder(fixedWorkDir_);
        return (folder.isDir() || QDir().mkpath(fixedWorkDir_)) && QFileInfo(fixedWorkDir_).isWritable();
    }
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
    return QDir(workingFolder()).filePath(info.fileName());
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
    if (working) removeWorkingFile(path);  // a fresh take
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
    if (open_ && working_) removeWorkingFile(openPath_);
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
    if (take_) waitForSave();  // the take grows again: not while it is being copied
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
    buffers.out.raw.resize(2 * kChunkFrames);
    buffers.in.raw.resize(2 * kChunkFrames);
    buffers.mixOut.resize(2 * kChunkFrames);
    buffers.mixIn.resize(2 * kChunkFrames);
    buffers.pcm.resize(2 * kChunkFrames);
    buffers.program = program_;
    buffers.capture = capture_;
    buffers.out.lastRead = buffers.in.lastRead = std::chrono::steady_clock::now();
    buffers.silenceAtStart = silenceFilled();
    const std::uint64_t session = session_;
    while (!stop.stop_requested()) {
        if (!pumpTake(buffers)) {
            const bool full = takeFrames_.load() * 4 >= kMaxTakeBytes - 44;
            // Through the meta-object, whose queue hands the arguments over under its own lock.
            QMetaObject::invokeMethod(this, "takeInterrupted", Qt::QueuedConnection, Q_ARG(quint64, session),
                                      Q_ARG(bool, full));
            return;
        }
        // The sound output stood still (a server lost and another taking over): the tap put in
        // silence for the time; told once a recording, with its length.
        const std::uint64_t filled = silenceFilled() - buffers.silenceAtStart;
        if (filled > 0 && !buffers.gapTold) {
            buffers.gapTold = true;
            QMetaObject::invokeMethod(this, "gapFilled", Qt::QueuedConnection, Q_ARG(quint64, session),
                                      Q_ARG(qint64, qint64(filled)));
        }
        std::this_thread::sleep_for(kWorkerNap);
    }
    pumpTake(buffers, true);  // everything that arrived up to the stop
}

// Appends `count` frames at `rate` to what waits at the take's rate, interpolating linearly
// where the two differ (the rate only changes when the stream is reopened, far from often).
void RecorderControl::TapFrames::take(const float* frames, std::size_t count, int rate, int takeRate) {
    if (count == 0) return;
    if (rate == takeRate) {
        pending.insert(pending.end(), frames, frames + 2 * count);
        fromRate = 0;
        return;
    }
    if (rate != fromRate) {  // a new stretch at this rate: start on its first frame
        fromRate = rate;
        last[0] = frames[0];
        last[1] = frames[1];
        pos = 1.0;
    }
    const double step = double(rate) / takeRate;
    // Frame k of the block is at position k + 1; `last` at 0.
    const auto at = [&](std::size_t i, int c) { return i == 0 ? last[c] : frames[2 * (i - 1) + c]; };
    while (pos < double(count)) {
        const auto i = static_cast<std::size_t>(pos);
        const float frac = static_cast<float>(pos - double(i));
        for (int c = 0; c < 2; ++c) pending.push_back(at(i, c) + (at(i + 1, c) - at(i, c)) * frac);
        pos += step;
    }
    pos -= double(count);
    last[0] = frames[2 * (count - 1)];
    last[1] = frames[2 * (count - 1) + 1];
}

// Moves what the taps hold into the take; false when the file takes no more. At the end
// (`last`) a side that is behind gets silence, so nothing waiting is left out.
bool RecorderControl::pumpTake(TakeBuffers& b, bool last) {
    bool& program = b.program;
    bool& capture = b.capture;
    platform::AudioTap& outTap = engine_->outputTap();
    platform::AudioTap& inTap = engine_->inputTap();
    const auto now = std::chrono::steady_clock::now();
    const auto collect = [this, now](platform::AudioTap& tap, TapFrames& frames) {
        int rate = takeRate_;
        while (const std::size_t got = tap.read(frames.raw.data(), kChunkFrames, &rate)) {
            frames.take(frames.raw.data(), got, rate, takeRate_);
            frames.lastRead = now;
        }
    };
    if (program) collect(outTap, b.out);
    if (capture) {
        if (inTap.availableFrames() == 0 && b.in.pending.empty() && !engine_->inputActive()) {
            capture = false;  // the device went away
        } else {
            collect(inTap, b.in);
        }
    }
    for (;;) {
        const std::size_t availOut = program ? b.out.pending.size() / 2 : 0;
        const std::size_t availIn = capture ? b.in.pending.size() / 2 : 0;
        std::size_t n = 0;
        if (program && capture) {
            n = std::min(availOut, availIn);
            // One side stalled (a capture stream that stopped delivering): go on with silence for
            // it. Judged by time, not by what is waiting: the two taps are read one after the
            // other, and the second can be far ahead when this thread was held up in between.
            const bool outStalled = availOut == 0 && now - b.out.lastRead > kStalledAfter;
            const bool inStalled = availIn == 0 && now - b.in.lastRead > kStalledAfter;
            if (n == 0 && (last || ((outStalled || inStalled) &&
                                    std::max(availOut, availIn) > static_cast<std::size_t>(takeRate_ / 2)))) {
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
        // Up to n frames of one side into its mixing buffer, silence for what it lacks.
        const auto move = [n](TapFrames& from, std::vector<float>& to) {
            const std::size_t got = std::min(n, from.pending.size() / 2);
            std::copy_n(from.pending.begin(), 2 * got, to.begin());
            std::fill(to.begin() + static_cast<std::ptrdiff_t>(2 * got), to.begin() + static_cast<std::ptrdiff_t>(2 * n), 0.0f);
            from.pending.erase(from.pending.begin(), from.pending.begin() + static_cast<std::ptrdiff_t>(2 * got));
            return to.data();
        };
        const float* o = program ? move(b.out, b.mixOut) : nullptr;
        const float* i = capture ? move(b.in, b.mixIn) : nullptr;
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

void RecorderControl::takeInterrupted(quint64 session, bool full) {
    if (session != session_ || mode_ != Mode::Recording) return;
    stopRecording();
    fail(Failure::TakeInterrupted, {},
         full ? QCoreApplication::translate(
                    "Recorder", "录音已达到 WAV 文件的长度上限（约六小时），之后的声音没有录下。")
              : QString());
}

std::uint64_t RecorderControl::silenceFilled() const {
    return program_ ? engine_->outputTap().silenceFilledMs() : engine_->inputTap().silenceFilledMs();
}

void RecorderControl::gapFilled(quint64 session, qint64 ms) {
    if (session != session_) return;
    const QString seconds = ms < 100 ? QCoreApplication::translate("Recorder", "不到 0.1")
                                     : QString::number(double(ms) / 1000.0, 'f', 1);
    fail(Failure::OutputGap, {},
         QCoreApplication::translate("Recorder", "声音输出中断过一下（声音服务断开过，或者电脑一时太忙），录音还在继续；中断的 %1 秒在录音里是静音。")
             .arg(seconds));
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
                QMetaObject::invokeMethod(this, "playEnded", Qt::QueuedConnection, Q_ARG(quint64, session));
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

void RecorderControl::playEnded(quint64 session) {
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
    waitForSave();  // one save at a time
    flushTake();
    // What can be told at once is told at once; only the copy waits for the disk.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        fail(Failure::Exists, target);
        return;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        fail(Failure::CannotWrite, target);
        return;
    }
    auto job = std::make_shared<SaveJob>();
    job->source = openPath_;
    job->target = target;
    saveJob_ = job;
    // The worker reports through the job's atomics, which the UI thread polls: nothing is
    // posted from the worker to the window.
    job->thread = std::jthread([job] {
        QFile in;
        {
            // Opened under the lock: a close moves the name aside under it too. Once open, the
            // name may move or go without harm.
            std::lock_guard lock(job->mutex);
            in.setFileName(job->source);
            if (!in.open(QIODevice::ReadOnly)) in.setFileName(QString());
        }
        SaveOutcome outcome = in.isOpen()
            ? saveCopy(in, job->target, [&job](int percent) { job->percent.store(percent, std::memory_order_relaxed); })
            : SaveOutcome::CannotWrite;
        in.close();
        std::lock_guard lock(job->mutex);
        // No room for a copy (a full disk): where the working file shares the disk with the
        // folder, the recording takes its name as a second name of the working file, which needs
        // no space and never replaces a file.
        if (outcome == SaveOutcome::CannotWrite && platform::linkNewName(job->source, job->target)) {
            outcome = SaveOutcome::Saved;
            job->linked = true;
        }
        job->outcome = outcome;
        job->finished = true;
        if (job->removeSource) QFile::remove(job->source);
        job->done.store(true, std::memory_order_release);
    });
    toldPercent_ = -1;
    savePoll_.start();
}

void RecorderControl::pollSave() {
    if (!saveJob_) {
        savePoll_.stop();
        return;
    }
    const int percent = saveJob_->percent.load(std::memory_order_relaxed);
    if (percent != toldPercent_ && percent >= 0) emit saveProgress(toldPercent_ = percent);
    if (saveJob_->done.load(std::memory_order_acquire)) saveEnded(saveJob_);
}

void RecorderControl::saveEnded(std::shared_ptr<SaveJob> job) {
    if (job != saveJob_) return;  // already handled
    if (job->thread.joinable()) job->thread.join();
    saveJob_.reset();
    if (job->linked && !job->removeSource && open_ && working_ && openPath_ == job->source) {
        // The take still open is the saved file now: it must never grow under the saved name,
        // so it becomes that saved recording: it plays, and recording needs a new take opened.
        take_.reset();
        QFile::remove(openPath_);
        working_ = false;
        openPath_ = job->target;
    }
    savePoll_.stop();
    if (job->outcome == SaveOutcome::Saved && toldPercent_ != 100) emit saveProgress(toldPercent_ = 100);
    switch (job->outcome) {
        case SaveOutcome::Saved: break;
        case SaveOutcome::Exists: fail(Failure::Exists, job->target); break;
        case SaveOutcome::CannotWrite: fail(Failure::CannotWrite, job->target); break;
    }
    emit saveFinished(job->outcome == SaveOutcome::Saved);
}

void RecorderControl::waitForSave() {
    if (!saveJob_) return;
    if (saveJob_->thread.joinable()) saveJob_->thread.join();
    saveEnded(saveJob_);
}

// A working file goes when its take is closed or replaced; one a save is still copying is moved
// aside for the worker to remove, so the same name can take a fresh recording at once.
void RecorderControl::removeWorkingFile(const QString& path) {
    if (saveJob_) {
        std::unique_lock lock(saveJob_->mutex);
        if (!saveJob_->finished && saveJob_->source == path) {
            for (int n = 1; n < 1000; ++n) {
                const QString aside = QFileInfo(path).absolutePath() +
                                      QStringLiteral("/保存中-%1.wav").arg(n);
                if (QFileInfo::exists(aside)) continue;
                if (!QFile::rename(path, aside)) break;
                saveJob_->source = aside;
                saveJob_->removeSource = true;
                return;
            }
            // It cannot be moved (a system that will not rename an open file): wait for the copy.
            lock.unlock();
            waitForSave();
        }
    }
    QFile::remove(path);
}

}  // namespace controls
