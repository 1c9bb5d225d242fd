#pragma once
// The score commands: automatic performance mode, pause and resume at the cursor, saving the
// score as a numbered record, and the file list (records, or recordings for the recorder).
#include <QString>

class Form1;

class ScoreCommands {
public:
    explicit ScoreCommands(Form1& f) : f(f) {}
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void File1_Click(const QString& fileName);
    // A recording played in the recorder, as a click on it in the recorder's list plays it.
    void playRecording(const QString& path);

private:
    void backToIdle();
    Form1& f;
};
