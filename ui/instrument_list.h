#pragma once
class QComboBox;
namespace ui {
// Fills an instrument list from genmidi.txt beside the program (genmidi_en.txt in the English
// interface), one entry per line in program
// order (a blank line is a blank entry), then selects entry 0, which raises the list's choice
// and so sends program 0. Both windows load their lists this way.
void loadInstrumentList(QComboBox* list);
}  // namespace ui
