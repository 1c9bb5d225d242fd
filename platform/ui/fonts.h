#pragma once
namespace platform {
// Maps the layout's GB2312 font names (宋体, 新宋体, 楷体_GB2312, 黑体) to installed faces, so
// every caption is drawn in the face it names instead of one fallback sans face.
// Waits for prepareFontConfiguration() if it was called, else does its work here.
void installChineseFontSubstitutes();
// Loads the font configuration (and what this program adds to it) on a thread of its own, so
// that it is ready by the time the first caption is drawn; at the top of main().
void prepareFontConfiguration();
}  // namespace platform
