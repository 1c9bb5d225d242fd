#pragma once
// 简谱 (numbered notation) as plain text, both ways, in the form 简谱 typesetters read:
//
//   title=小星星            header lines: any name=value (kept as a comment when written)
//   1=C                     the major key (6=A: the minor key, written with its relative major)
//   4/4                     the meter (4/4,8: a pickup of one quaver)
//   4=90                    crotchets a minute
//   1 1 5 5 | 6 6 5 - |     notes 1–7, rest 0, #1 b2 accidentals, 1' 1'' 1, 1,, octaves
//                           (8 and 9 for 1' and 2'), q1 s1 d1 quaver, semiquaver,
//                           demisemiquaver, a dot half as long again, each "-" a crotchet more,
//                           "~" ties to the next note, "|" bar lines
//
// Anything else (lyrics lines "L:", slurs, dynamics) is passed over and counted. A mistake is
// told by line and column and nothing is imported.
//
// Import: the key list takes the header's key; the speed item and the ticks a crotchet are chosen
// so that every note is a whole number of ticks and the crotchet is closest to the header's
// tempo; each note becomes the symbol of its key, a rest "Q", a note over 99 ticks goes on under
// "W"; notes off the scale and outside the registers are moved as the MIDI import moves them.
//
// Export: the player's notes with their ticks, a crotchet the count of ticks that writes them most
// simply (8, the score's beat, on a tie), the key and the tempo that crotchet gets at the speed
// item in the header, bar lines by the meter, notes tied across them.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "play/key_and_speed.h"

namespace score {

struct JianpuImport {
    bool ok = false;
    QString message;        // why nothing came of it: "第 3 行第 7 列：…"
    QString text;           // the score
    int keyIndex = 0;       // the key list's index
    int speedIndex = play::kDefaultSpeedIndex;
    int ticksPerCrotchet = 8;
    double tempo = 0;       // crotchets a minute the score plays at
    double askedTempo = 0;  // what the header asked for (0: none)
    int offScale = 0;       // notes moved to the next lower note of the scale
    int octaveMoved = 0;    // notes moved by octaves into the five registers
    int passedOver = 0;     // what was not read (lyrics, slurs, dynamics, …)
    int split = 0;          // notes and rests over 99 ticks, continued with "W"
    QString report;         // what could not be kept exactly, in one text; empty when all was
};

JianpuImport importJianpu(const QString& jianpu);
// Reads the file in any of the record files' encodings (UTF-8, UTF-16 with a BOM, GB18030).
JianpuImport importJianpuFile(const QString& path);

struct JianpuText {
    bool ok = false;
    QString message;  // why the file could not be read
    QString text;
};
// The file's text, decoded as importJianpuFile decodes it.
JianpuText readJianpuText(const QString& path);

struct JianpuExportOptions {
    int keyIndex = 0;
    int speedIndex = play::kDefaultSpeedIndex;
    int beats = 4, beatUnit = 4;  // the meter
    QString title;
};

struct JianpuExport {
    bool ok = false;
    QString message;  // why not (a score without notes, a meter it cannot write)
    QString jianpu;
    // Each head of the score that takes time (notes, rests, holds), by its 1-based position,
    // with where it begins in the 简谱 in 32nds of a crotchet: how the sheet follows the score.
    std::vector<std::pair<int, int>> heads;
};

JianpuExport exportJianpu(const QString& scoreText, const JianpuExportOptions& options);

// Whether a text looks like 简谱 rather than score text (a paste the window offers to convert).
bool looksLikeJianpu(const QString& text);

}  // namespace score
