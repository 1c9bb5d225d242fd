#include "app/practice_report.h"

namespace app {

void showPracticeReport(QWidget*, const score::PracticeResult&) {}

}  // namespace app
