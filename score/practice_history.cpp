/*
 * Keeps a short history of practice results for each score as a small JSON file, and works out the
 * figures shown for one result. appendPracticeHistory() reads the old entries, adds one built from
 * practiceFigures(), drops the oldest beyond kHistoryLength and writes the whole file again.
 * Entries are stored oldest first, and both reading and trimming rely on that order. The file is
 * found by score name and score text together, so a changed text starts a history of its own.
 */
#include "score/practice_history.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "platform/files.h"
#include "score/practice.h"

namespace score {

namespace {

// Twenty entries take about 2.5 KB; anything much larger is not a history of ours.
constexpr qint64 kMaxFileBytes = 64 * 1024;
constexpr int kMaxNameChars = 60;

// Letters of any script stay, so Chinese names remain readable; "a/b c" becomes "a_b_c". Different
// names can come out alike, which is why the full name is stored in the file as well.
QString safeName(const QString& name) {
    QString out;
    for (QChar c : name.left(kMaxNameChars)) {
        const bool fine = c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_';
        out += fine ? c : QChar(u'_');
    }
    return out;
}

QJsonObject toJson(const PracticeEntry& e) {
    QJsonObject o;
    o[QLatin1String("at")] = e.at.toUTC().toString(Qt::ISODate);
    o[QLatin1String("accuracy")] = std::round(e.accuracy * 1000) / 1000;
    o[QLatin1String("notes")] = e.notes;
    o[QLatin1String("wrong")] = e.wrongPresses;
    o[QLatin1String("inTime")] = e.inTime;
    // The timing figures are left out when absent, and fromJson() then leaves them unset instead
    // of reading a zero.
    if (e.medianMs) o[QLatin1String("medianMs")] = std::round(*e.medianMs);
    if (e.p90Ms) o[QLatin1String("p90Ms")] = std::round(*e.p90Ms);
    return o;
}

// The time and the accuracy are required, and without them the entry is dropped. Other fields fall
// back to zero or false, and numbers out of range are pulled back into it.
std::optional<PracticeEntry> fromJson(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    PracticeEntry e;
    e.at = QDateTime::fromString(o[QLatin1String("at")].toString(), Qt::ISODate).toLocalTime();
    const QJsonValue accuracy = o[QLatin1String("accuracy")];
    if (!e.at.isValid() || !accuracy.isDouble()) return std::nullopt;
    e.accuracy = std::clamp(accuracy.toDouble(), 0.0, 1.0);
    e.notes = std::max(0, o[QLatin1String("notes")].toInt());
    e.wrongPresses = std::max(0, o[QLatin1String("wrong")].toInt());
    e.inTime = o[QLatin1String("inTime")].toBool();
    if (o[QLatin1String("medianMs")].isDouble())
        e.medianMs = o[QLatin1String("medianMs")].toDouble();
    if (o[QLatin1String("p90Ms")].isDouble()) e.p90Ms = o[QLatin1String("p90Ms")].toDouble();
    return e;
}

}  // namespace

QString practiceHistoryFile(const QString& folder, const QString& scoreName, const QString& text) {
    // Sixteen hex digits are the first 8 bytes of the hash. A nameless score gets a file name made
    // of these digits alone.
    const QByteArray hash =
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString name = safeName(scoreName);
    const QString file = (name.isEmpty() ? QString() : name + QLatin1Char('-')) +
                         QString::fromLatin1(hash) + QLatin1String(".json");
    return QDir(folder).filePath(file);
}

std::vector<PracticeEntry> readPracticeHistory(const QString& folder, const QString& scoreName,
                                               const QString& text) {
    QFile file(practiceHistoryFile(folder, scoreName, text));
    // The size is checked before anything is read into memory. A file that is absent or too large
    // gives an empty history, not an error.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = doc.object();
    // Two names made alike by safeName() still keep their histories apart.
    if (!doc.isObject() || root[QLatin1String("score")].toString() != scoreName) return {};
    std::vector<PracticeEntry> entries;
    // A damaged entry is skipped without losing the others.
    for (const QJsonValue& v : root[QLatin1String("practices")].toArray())
        if (std::optional<PracticeEntry> e = fromJson(v)) entries.push_back(*e);
    // The size test must come first: with fewer entries, end() - kHistoryLength would lie before
    // begin().
    if (entries.size() > size_t(kHistoryLength))
        entries.erase(entries.begin(), entries.end() - kHistoryLength);
    return entries;
}

PracticeEntry practiceEntry(const PracticeResult& result, const QDateTime& at) {
    const PracticeFigures figures = practiceFigures(result);
    PracticeEntry e;
    e.at = at;
    e.accuracy = figures.accuracy;
    e.notes = figures.notes;
    e.wrongPresses = figures.wrongPresses;
    e.inTime = result.inTime;
    e.medianMs = figures.medianMs;
    e.p90Ms = figures.p90Ms;
    return e;
}

bool appendPracticeHistory(const QString& folder, const PracticeResult& result,
                           const QDateTime& at) {
    std::vector<PracticeEntry> entries =
        readPracticeHistory(folder, result.scoreName, result.scoreText);
    entries.push_back(practiceEntry(result, at));
    if (entries.size() > size_t(kHistoryLength))
        entries.erase(entries.begin(), entries.end() - kHistoryLength);

    QJsonArray practices;
    for (const PracticeEntry& entry : entries) practices.append(toJson(entry));
    QJsonObject root;
    root[QLatin1String("score")] = result.scoreName;
    root[QLatin1String("practices")] = practices;

    if (!QDir().mkpath(folder)) return false;
    // QSaveFile writes to a temporary file and leaves the old history in place until the commit,
    // so a failure on the way does not cut it short.
    QSaveFile file(practiceHistoryFile(folder, result.scoreName, result.scoreText));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    return platform::commitWhole(file);
}

// Interpolates between the two nearest sorted values. For 10, 20, 40, 80 and p = 0.5, at is 1.5,
// halfway between 20 and 40, giving 30; p = 0.9 gives at = 2.7 and 68. The list is taken by value
// because it gets sorted.
std::optional<double> quantile(std::vector<double> values, double p) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const double at = std::clamp(p, 0.0, 1.0) * double(values.size() - 1);
    const size_t below = size_t(std::floor(at));
    // At p = 1 there is no value above the last, so the index is held there.
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

PracticeFigures practiceFigures(const PracticeResult& result) {
    PracticeFigures f;
    f.notes = int(result.notes.size());
    f.rightFirst = result.rightFirst();
    f.accuracy = result.accuracy();
    f.wrongPresses = result.wrongPresses;

    std::vector<SlowPassage> candidates;
    if (result.inTime) {
        std::vector<double> errors;
        for (size_t i = 0; i < result.notes.size(); ++i) {
            const PracticeNote& n = result.notes[i];
            // A missed note has no error, so it counts as missed and stays out of the median and
            // the 90 % figure.
            if (!n.errorMs) {
                ++f.missed;
                continue;
            }
            const double e = *n.errorMs;
            // Sizes without sign, so early and late presses do not cancel out in the median.
            errors.push_back(std::abs(e));
            if (e < -Practice::kOnTimeMs)
                ++f.early;
            else if (e > Practice::kOnTimeMs)
                ++f.late;
            else
                ++f.onTime;
            // Only late notes can be slow passages; early ones are not. The last value, the ratio
            // to the median, is used in waiting mode only.
            if (e > Practice::kOnTimeMs) candidates.push_back({int(i), n.textPosition, e, 0});
        }
        f.medianMs = quantile(errors, 0.5);
        f.p90Ms = quantile(errors, 0.9);
    } else {
        std::vector<double> waits;
        for (const PracticeNote& n : result.notes) waits.push_back(n.waitedMs);
        // Slow is relative to the player's own pace: waits of 200, 300 and 900 ms have the median
        // 300, so only the third note qualifies, with the ratio 3. If all waits are equal, none
        // does.
        const double median = quantile(waits, 0.5).value_or(0);
        for (size_t i = 0; i < result.notes.size(); ++i) {
            const PracticeNote& n = result.notes[i];
            if (n.waitedMs > median)
                candidates.push_back(
                    {int(i), n.textPosition, n.waitedMs, median > 0 ? n.waitedMs / median : 0});
        }
    }
    // Slowest first; of equals, the earlier note.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SlowPassage& a, const SlowPassage& b) { return a.ms > b.ms; });
    if (candidates.size() > size_t(kSlowPassages)) candidates.resize(kSlowPassages);
    f.slowest = std::move(candidates);
    return f;
}

// Shows the heads, without their numbers, of the notes around one note, which is set in brackets.
// Note 5 with around = 2 gives notes 3 to 7; near either end the range is shorter. A note index
// out of range gives an empty text.
QString passageAround(const PracticeResult& result, int note, int around) {
    const int count = int(result.notes.size());
    if (note < 0 || note >= count) return {};
    QStringList heads;
    for (int i = std::max(0, note - around); i <= std::min(count - 1, note + around); ++i) {
        const int at = result.notes[size_t(i)].textPosition;
        // A position outside the text is shown as "?", so the other heads keep their places.
        const QString head = at >= 0 && at < result.scoreText.size()
                                 ? QString(result.scoreText.at(at))
                                 : QStringLiteral("?");
        heads << (i == note ? QStringLiteral("【") + head + QStringLiteral("】") : head);
    }
    return heads.join(QLatin1Char(' '));
}

}  // namespace score
