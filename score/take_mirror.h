#pragma once
// A copy on disk of the take being played on the PC keyboard, so a crash or a power cut loses at
// most the last key. The window hands over the text at each key release; a worker thread writes
// it (a temporary file, flushed, renamed over the copy), so a slow disk never delays a key.
// Only the newest text waiting is written: a burst of releases costs one write.
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace score {

class TakeMirror {
public:
    explicit TakeMirror(QString path);
    ~TakeMirror();  // writes or removes what is still waiting
    TakeMirror(const TakeMirror&) = delete;
    TakeMirror& operator=(const TakeMirror&) = delete;

    QString path() const { return path_; }
    void write(const QString& text);
    // The take was saved, or given up: the copy goes.
    void discard();
    // Returns once everything handed over is on disk (tests; the end of the program).
    void flush();
    // The copy could not be written (a full disk, a folder made read-only): true once for each
    // such stretch, so it is told once; a copy written again ends the stretch.
    bool takeFailureToTell();

private:
    void run(std::stop_token stop);

    const QString path_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable_any idle_;
    std::optional<QString> pending_;  // nullopt: nothing waiting; empty text after discard()
    bool busy_ = false;
    bool failing_ = false;  // guarded: the last write failed
    bool told_ = false;     // guarded: and that was handed out to be told
    std::jthread worker_;
};

}  // namespace score
