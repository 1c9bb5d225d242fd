#pragma once
// The score player: one head of TakeText per step, each step arming the play timer with the
// wait its head asks for; the end of the text silences every key and restores the idle window.
class Form1;

class ScorePlayer {
public:
    explicit ScorePlayer(Form1& f) : f(f) {}
    void YSCX();
    void Timer3_Timer();
    // The end of a performance: all keys silenced, the window back to idle.
    void endPerformance();

private:
    Form1& f;
};
