#pragma once
// The device, instrument, key and speed lists of the main window.
class Form1;

class SoundSettings {
public:
    explicit SoundSettings(Form1& f) : f(f) {}
    void ComDevies_Click();
    void ComSounds_Click();
    void YD_Click();
    void YD_Change();
    void SD_Click();
    void SD_Change();

private:
    void focusReturn();
    Form1& f;
};
