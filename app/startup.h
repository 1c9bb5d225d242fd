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
