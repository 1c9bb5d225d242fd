#pragma once
// The window at the end of a practice: the figures, a chart of how early or late each press was,
// the last practices' accuracy from the score's history, and saving the chart as PNG.
#include "score/practice_result.h"

class QWidget;

namespace app {

// Shows the result over `parent` (not modal, so the player can look while playing on) and adds
// it to the score's practice history.
void showPracticeReport(QWidget* parent, const score::PracticeResult& result);

}  // namespace app
