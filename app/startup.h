#pragma once
// Start-up and shut-down of the main window.
class Form1;

class Startup {
public:
    explicit Startup(Form1& f) : f(f) {}
    // False when another copy runs: the caller ends this one at once.
    bool Form_Load();
    void Form_Activate();
    void Form_Unload();
    void LoadInstrumentList();

private:
    Form1& f;
};

namespace app {
// Puts the window's face on screen where the loaded window will stand (centred, or where it was
// left) with its outline, and returns once it is painted. The user's input waits meanwhile: it
// reaches the controls once they are there.
void showFace(Form1& f);
}  // namespace app
