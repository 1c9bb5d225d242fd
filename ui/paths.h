#pragma once
// Where the program finds its own files and keeps the user's.
#include <QString>

namespace ui::paths {
// The folder of genmidi.txt: beside the program, or its installed data folder.
QString programFolder();
// The folder that holds 乐谱记录, 音频记录 and gif格式乐谱: the program's folder when it is
// writable, otherwise the user's data folder.
QString userFolder();
QString recordFolder();  // 乐谱记录
QString audioFolder();   // 音频记录
QString sheetFolder();   // gif格式乐谱
// Tests point both at a folder of their own.
void setForTesting(const QString& programFolder, const QString& userFolder);
}  // namespace ui::paths
