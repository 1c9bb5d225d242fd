#pragma once
// Loading and opening of the score-sheet window, and its device, instrument, key and speed
// lists. They behave as the main window's do, on this window's own lists and fields.
class Yupuct;

class SheetSettings {
public:
    explicit SheetSettings(Yupuct& w) : w(w) {}
    void Form_Load();      // once, when the window is first opened
    void Form_Activate();  // at every opening
    void LoadInstrumentList();
    void ComDevies_Click();
    void ComSounds_Click();
    void YD_Click();
    void YD_Change();
    void SD_Click();
    void SD_Change();

private:
    Yupuct& w;
};
