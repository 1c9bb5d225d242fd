#pragma once
// The recorder panel of the main window: the recorder button, the four icons (1 放音, 2 停止,
// 3 录音, 4 保存; 0 is an off-screen placeholder), the elapsed time, and the messages of the
// recorder control.
#include <QString>
#include <cstdint>
#include <memory>

class Form1;
class QObject;

namespace app {
// "当前：M分S秒" for a position of `ms` milliseconds.
QString elapsedText(long ms);
// "正在保存：N%" while a recording is being saved.
QString saveProgressText(int percent);
// The recorder button's tool tip: what a recording takes from the device now chosen.
QString tipForBuiltinSynth();
QString tipForExternalDevice();
}  // namespace app

class RecorderPanel {
public:
    explicit RecorderPanel(Form1& f);
    ~RecorderPanel();
    void yplz_Click();
    void Image1_Click(std::int16_t index);
    void MMC_StatusUpdate();

    // Whether the performance sounds inside the program: the device open is the built-in
    // synthesizer (datum −1 of the device list). Sets the recording's sources and the tip.
    bool performanceInside() const;
    void updateSources();

private:
    void updateElapsed();
    void releaseIcon(std::int16_t index);
    void pressIcon(std::int16_t index);

    Form1& f;
    std::unique_ptr<QObject> tipWatcher_;
    bool showingProgress_ = false;
    QString savedLabel_;  // the elapsed time the progress replaced
};
