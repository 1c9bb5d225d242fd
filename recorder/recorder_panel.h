#pragma once
// The recorder panel of the main window: the recorder button, the four icons and the time.
#include <cstdint>

class Form1;

class RecorderPanel {
public:
    explicit RecorderPanel(Form1& f) : f(f) {}
    void yplz_Click();
    void Image1_Click(std::int16_t index);
    void MMC_StatusUpdate();

private:
    Form1& f;
};
