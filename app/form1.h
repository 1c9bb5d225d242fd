#pragma once
// The main window: its controls by name, its one state record, and the handler groups, each in a
// file of its own in this folder. The window itself only builds the controls and wires events.
#include "ui/skinned_window.h"
#include <QImage>
#include <functional>
#include <memory>

#include "app/form1_state.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
namespace ui {
class FileListBox;
class ImageWidget;
class KeyWidget;
class ScoreTextBox;
}  // namespace ui
namespace controls {
class RecorderControl;
class AnimationWidget;
}  // namespace controls
namespace score {
class StepTimer;
class TakeMirror;
}

class Startup;
class MousePerformance;
class HelpExit;
class SoundSettings;
class KeyboardPerformance;
class ScorePlayer;
class ScoreCommands;
class RecorderPanel;
class SheetOpening;
class KeyLights;
class ScoreFollowing;
class ScoreFiles;
class MidiKeyboard;
class FileDrop;
class PracticeMode;

class Form1 : public ui::SkinnedWindow {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    // Only the face: skin, keys, caption and icon, no controls yet. Start-up shows the window
    // this way, so the instrument is on screen at once, and then adds the rest with buildInside().
    struct FaceOnly {};
    explicit Form1(FaceOnly, QWidget* parent = nullptr);
    void buildInside();
    // The face's outline: the skin and the keys.
    QRegion faceOutline() const;
    ~Form1() override;

    // Starts drawing the window's artwork (skin, icon, keyboard map) on worker threads, for a
    // window at this pixel ratio; the window takes what matches its ratio and draws the rest
    // itself. Needs the application object (painting asks it for the default font).
    static void prepareArtwork(qreal dpr);
    // The name the keyboard map's drawing is prepared under (ui::prepareImage).
    static QString keyboardMapName(qreal dpr);

    // Runs the load handling; false when this copy must end at once (another is running).
    bool load();
    // Shows the loaded window. One already showing its face is activated now, as a first show
    // activates it.
    void showLoaded();
    // Ends the program as the window's close does (the unload handling), once: for a request
    // from outside — a signal, the end of the desktop session.
    void shutDown();

    // Public operations shared with the handlers.
    void FSCX();
    void YSCX();
    // The keyboard map without lit keys. A worker draws it while the program starts; if it is not
    // done when the map is first wanted, it is drawn then: that worker yields to everything else,
    // and on a busy machine it may not have had the time.
    const QImage& keyboardMap();

    // How the program ends: by default the event loop quits. Tests replace it.
    std::function<void()> endProgram;  // quitProgram unless a test stands in
    // Leaves the event loop. Not QCoreApplication::quit(): that first asks every window to close,
    // and the score-sheet window answers a close by going back to the main window, so a request
    // to end (a signal, the session) made while it was open was refused.
    static void quitProgram();

    Form1State st;

    // The controls, named as in the layout.
    QPushButton* Command4 = nullptr;
    QPushButton* Command3 = nullptr;
    score::StepTimer* Timer3 = nullptr;
    ui::ScoreTextBox* Text3 = nullptr;
    ui::FileListBox* File1 = nullptr;
    QLabel* 谱 = nullptr;
    QWidget* Picture3 = nullptr;
    QWidget* Picture2 = nullptr;
    QTimer* Timer1 = nullptr;
    ui::KeyWidget* Picture1[65] = {};
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label9 = nullptr;
    controls::AnimationWidget* ShockwaveFlash1 = nullptr;
    QWidget* Picture4 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* 帮助 = nullptr;
    QComboBox* SD = nullptr;
    QComboBox* YD = nullptr;
    controls::RecorderControl* MMC = nullptr;
    QPushButton* yplz = nullptr;
    QPushButton* XSYP = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* 键盘 = nullptr;
    QComboBox* ComDevies = nullptr;
    QComboBox* ComSounds = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label4[2] = {};
    ui::ImageWidget* Image1[5] = {};
    QLabel* Label8 = nullptr;

    // The handler groups.
    std::unique_ptr<Startup> startup;
    std::unique_ptr<MousePerformance> mouse;
    std::unique_ptr<HelpExit> helpExit;
    std::unique_ptr<SoundSettings> settings;
    std::unique_ptr<KeyboardPerformance> keyboard;
    std::unique_ptr<ScorePlayer> player;
    std::unique_ptr<ScoreCommands> commands;
    std::unique_ptr<RecorderPanel> recorder;
    std::unique_ptr<SheetOpening> sheet;
    std::unique_ptr<KeyLights> lights;
    std::unique_ptr<ScoreFollowing> following;  // the playing note marked, its time, the next key
    std::unique_ptr<ScoreFiles> scoreFiles;  // MIDI and audio files of a score
    std::unique_ptr<MidiKeyboard> midiKeyboard;  // outside MIDI sources
    std::unique_ptr<FileDrop> fileDrop;  // files dropped on the window
    std::unique_ptr<PracticeMode> practice;  // 跟练: the score waits for the player
    // The take's copy on disk, from a successful load on.
    std::unique_ptr<score::TakeMirror> takeMirror;

protected:
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void buildControls();
    void raiseKeys();
    void makeKeys();
    void wireEvents();
    bool closing_ = false;
    QImage keyboardMap_;
};
