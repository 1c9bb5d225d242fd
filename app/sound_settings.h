#pragma once
// The device, instrument, key and speed lists of the main window.
#include <QString>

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
    // Picks the output whose name contains `name` (any letter case) as a user would pick it;
    // false, and nothing changes, when none does.
    bool chooseDeviceNamed(const QString& name);

private:
    void focusReturn();
    Form1& f;
};
