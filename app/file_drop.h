#pragma once
// A file dropped on the main window goes where its menu entry or button would take it: a MIDI
// file (.mid, .midi) is imported into the score box as 导入 MIDI 文件… imports it; a .txt of 简谱
// as 导入简谱… does, any other .txt is score text and comes into the score box as it is; a
// recording (.wav) plays in the recorder as if chosen from its list; a sheet picture or a PDF
// opens in the score-sheet window. What the window's buttons forbid at the moment (an import
// while a score is being played, the sheet window during a performance, play-back while
// recording) is told, as is anything else: several files, a folder, a missing file, an unknown
// kind. A refused drop changes nothing.
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

class Form1;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QObject;

class FileDrop {
  public:
    explicit FileDrop(Form1& f);
    ~FileDrop();
    // The window takes drops; so does the score box, where a file would otherwise come in as its
    // name.
    void install();
    // Only local files are taken, and always copied: the file manager never moves them here.
    void dragEnter(QDragEnterEvent* e);
    void drop(QDropEvent* e);
    // What the dropped files do; run after the drop, so no dialog of ours holds up the source.
    void open(const QList<QUrl>& urls);

  private:
    void importScoreText(const QString& path);
    void playRecording(const QString& path);

    Form1& f;
    std::unique_ptr<QObject> scoreBoxFilter_;
};
