/*
 * Checks, reads, creates and copies WAV files. Reading starts with a check of the path and header,
 * then a handle that is moved into a feeder, which pulls chunks from the file as its caller asks
 * for frames and converts them to stereo at the output rate. Saving copies in blocks to a
 * temporary file beside the target and gives it the final name only once its data has been
 * flushed. Progress is reported on the calling thread, between blocks.
 */
#include "controls/wav_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace controls {
namespace {

constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 64;

bool isWavContainer(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
            return true;
        default:
            return false;
    }
}

}  // namespace

WavInfo checkWav(const QString& path) {
    WavInfo r;
    const QFileInfo file(path);
    // The result starts out as Missing, so it can be returned untouched here.
    if (!file.exists()) return r;
    if (!file.isFile()) {
        r.check = WavCheck::NotAFile;
        return r;
    }
    SF_INFO info{};
    SndFilePtr sf(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!sf) {
        r.check = WavCheck::NotWav;
        // There is no handle to ask after a failed open; with null, libsndfile reports the error
        // of that open.
        r.error = QString::fromLocal8Bit(sf_strerror(nullptr));
        return r;
    }
    // libsndfile recognises many formats by their content; a .wav that is really AIFF or FLAC is
    // not what the list promises.
    if (!isWavContainer(info.format) || info.samplerate <= 0 || info.samplerate > kMaxSampleRate ||
        info.channels <= 0 || info.channels > kMaxChannels || info.frames < 0) {
        r.check = WavCheck::NotWav;
        r.error = QStringLiteral("format 0x%1, %2 Hz, %3 channels")
                      .arg(info.format, 0, 16)
                      .arg(info.samplerate)
                      .arg(info.channels);
        return r;
    }
    r.check = WavCheck::Ok;
    r.sampleRate = info.samplerate;
    r.channels = info.channels;
    r.frames = info.frames;
    return r;
}

SndFilePtr openForReading(const QString& path, SF_INFO* info) {
    *info = SF_INFO{};
    SndFilePtr sf(sf_open(QFile::encodeName(path).constData(), SFM_READ, info));
    // The reset closes the file, so the caller gets null even though info has been filled in.
    if (sf && !isWavContainer(info->format)) sf.reset();
    return sf;
}

SndFilePtr createTake(const QString& path, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndFilePtr sf(sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info));
    if (sf) sf_command(sf.get(), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return sf;
}

// The step is the number of file frames per output frame: 44100 Hz played at 48000 gives 0.91875,
// 96000 gives 2. Equal rates give exactly 1.0, which selects the plain copy in produce().
WavFeeder::WavFeeder(SndFilePtr file, const SF_INFO& info, int outRate)
    : file_(std::move(file)), channels_(info.channels), step_(double(info.samplerate) / outRate) {
    raw_.resize(kChunkFrames * static_cast<std::size_t>(channels_));
}

std::size_t WavFeeder::produce(float* out, std::size_t frames) {
    std::size_t made = 0;
    while (made < frames && !finished_) {
        if (step_ == 1.0) {
            if (bufFrames_ == 0 && !refill()) break;
            const std::size_t n = std::min(frames - made, bufFrames_ - bufPos_);
            std::copy_n(buf_.data() + 2 * bufPos_, 2 * n, out + 2 * made);
            made += n;
            bufPos_ += n;
            if (bufPos_ == bufFrames_) bufFrames_ = bufPos_ = 0;
            continue;
        }
        auto i = static_cast<std::size_t>(pos_);
        // Interpolation needs frame i and the one after it, so the last buffered frame has to wait
        // for the next chunk.
        if (i + 1 >= bufFrames_) {
            if (!refill()) break;
            continue;
        }
        const float frac = static_cast<float>(pos_ - double(i));
        for (int c = 0; c < 2; ++c) {
            const float a = buf_[2 * i + c];
            const float b = buf_[2 * (i + 1) + c];
            out[2 * made + c] = a + (b - a) * frac;
        }
        ++made;
        pos_ += step_;
    }
    return made;
}

// Appends the next block of the file to buf_, keeping the frames still needed.
bool WavFeeder::refill() {
    // A short chunk sets eof_ while its frames are still to be delivered; finished_ follows only
    // when more are asked for.
    if (eof_) {
        finished_ = true;
        return false;
    }
    if (step_ != 1.0) {
        // Frames wholly behind the interpolation point are done with.
        const auto done = std::min(bufFrames_, static_cast<std::size_t>(pos_));
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(2 * done));
        bufFrames_ -= done;
        pos_ -= double(done);
    } else {
        buf_.clear();
        bufFrames_ = bufPos_ = 0;
    }
    const sf_count_t got = sf_readf_float(file_.get(), raw_.data(), static_cast<sf_count_t>(kChunkFrames));
    if (got <= 0) {
        // The end, or a read error in a damaged file: play what there was.
        eof_ = finished_ = true;
        return false;
    }
    buf_.resize(2 * (bufFrames_ + static_cast<std::size_t>(got)));
    for (sf_count_t f = 0; f < got; ++f) {
        const float* src = raw_.data() + f * channels_;
        buf_[2 * bufFrames_] = src[0];
        buf_[2 * bufFrames_ + 1] = src[channels_ > 1 ? 1 : 0];
        ++bufFrames_;
    }
    if (got < static_cast<sf_count_t>(kChunkFrames)) eof_ = true;
    return true;
}

SaveOutcome saveCopy(const QString& source, const QString& target) {
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) return SaveOutcome::Exists;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return SaveOutcome::CannotWrite;
    return saveCopy(in, target);
}

SaveOutcome saveCopy(QIODevice& in, const QString& target, const std::function<void(int)>& progress) {
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) return SaveOutcome::Exists;
    if (!in.isReadable()) return SaveOutcome::CannotWrite;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) return SaveOutcome::CannotWrite;
    // Being in the target's folder keeps the final rename within one directory. Until auto-removal
    // is switched off, every early return deletes this file.
    QTemporaryFile tmp(QDir(folder).filePath(QStringLiteral(".保存中-XXXXXX.wav")));
    if (!tmp.open()) return SaveOutcome::CannotWrite;
    // At least 1, so that an empty source cannot lead to a division by zero.
    const qint64 total = std::max<qint64>(1, in.size() - in.pos());
    qint64 copied = 0;
    int told = -1;
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        // An empty block means either the end or a failed read; the file's error state tells them
        // apart, so a partial copy is not taken for a whole one.
        if (block.isEmpty()) {
            const auto* file = qobject_cast<QFileDevice*>(&in);
            if (file && file->error() != QFileDevice::NoError) return SaveOutcome::CannotWrite;
            break;  // the end
        }
        if (tmp.write(block) != block.size()) return SaveOutcome::CannotWrite;  // removes itself
        copied += block.size();
        // 100 is kept for after the rename: a 3 MiB source reports 33, 66, 99 and then 100.
        const int percent = static_cast<int>(std::min<qint64>(99, copied * 100 / total));
        if (progress && percent != told) progress(told = percent);
    }
    if (!tmp.flush()) return SaveOutcome::CannotWrite;
#ifdef Q_OS_UNIX
    // flush() only hands Qt's buffer to the system; fsync waits for the disk, before the target
    // name exists.
    if (::fsync(tmp.handle()) != 0) return SaveOutcome::CannotWrite;
#endif
    // QFile::rename never replaces an existing file.
    if (tmp.rename(target)) {
        // The object now refers to the renamed file, and its destructor would delete the finished
        // save.
        tmp.setAutoRemove(false);
        if (progress) progress(100);
        return SaveOutcome::Saved;
    }
    // A file may have appeared under this name during the copy, after the check at the top.
    const bool clash = QFileInfo::exists(target);
    tmp.remove();
    return clash ? SaveOutcome::Exists : SaveOutcome::CannotWrite;
}

}  // namespace controls
