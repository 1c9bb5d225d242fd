#pragma once
// The sheet folder (gif格式乐谱) and the sample sheet the program brings along.
#include <QString>

namespace sheet {

// When `folder` does not exist yet, creates it and writes the program's sample sheets into it
// (小星星.gif). When it exists — even empty — nothing happens, so a sample the user deleted
// stays deleted. Returns the number of sheets written.
int prepareSheetFolder(const QString& folder);

}  // namespace sheet
