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
    if (!file.exists()) return r;
    if (!file.isFile()) {
        r.check = WavCheck::NotAFile;
        return r;
    }
    SF_INFO info{};
    SndFilePtr sf(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!sf) {
        r.check = WavCheck::NotWav;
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

SaveOutcome saveCopy(const QString& source, const QString& target) {
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) return SaveOutcome::Exists;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return SaveOutcome::CannotWrite;
    return saveCopy(in, target);
}

SaveOutcome saveCopy(QIODevice& in, const QString& target, const std::function<void(int)>& progress) {
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) return SaveOutcome::Exists;
    if (!in.isReadable()) return SaveOutcome::CannotWrite;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) return SaveOutcome::CannotWrite;
    QTemporaryFile tmp(QDir(folder).filePath(QStringLiteral(".保存中-XXXXXX.wav")));
    if (!tmp.open()) return SaveOutcome::CannotWrite;
    const qint64 total = std::max<qint64>(1, in.size() - in.pos());
    qint64 copied = 0;
    int told = -1;
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty()) {
            const auto* file = qobject_cast<QFileDevice*>(&in);
            if (file && file->error() != QFileDevice::NoError) return SaveOutcome::CannotWrite;
            break;  // the end
        }
        if (tmp.write(block) != block.size()) return SaveOutcome::CannotWrite;  // removes itself
        copied += block.size();
        const int percent = static_cast<int>(std::min<qint64>(99, copied * 100 / total));
        if (progress && percent != told) progress(told = percent);
    }
    if (!tmp.flush()) return SaveOutcome::CannotWrite;
#ifdef Q_OS_UNIX
    if (::fsync(tmp.handle()) != 0) return SaveOutcome::CannotWrite;
#endif
    // QFile::rename never replaces an existing file.
    if (tmp.rename(target)) {
        tmp.setAutoRemove(false);
        if (progress) progress(100);
        return SaveOutcome::Saved;
    }
    const bool clash = QFileInfo::exists(target);
    tmp.remove();
    return clash ? SaveOutcome::Exists : SaveOutcome::CannotWrite;
}

}  // namespace controls
