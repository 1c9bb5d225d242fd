#pragma once
namespace platform {
// Maps the layout's GB2312 font names (宋体, 新宋体, 楷体_GB2312, 黑体) to installed faces, so
// every caption is drawn in the face it names instead of one fallback sans face.
void installChineseFontSubstitutes();
}  // namespace platform
