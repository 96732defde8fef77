// How the 640x480 screen sits in the window: the integer scale a new window
// takes, and where the picture lands (and the mouse maps back) when the
// window is larger than the picture, as in fullscreen. Pure arithmetic, so
// tests can check it without a display.
#pragma once

namespace fit {

constexpr int kMaxScale = 4;

// The largest integer scale (1..kMaxScale) whose window, with the frame the
// window manager puts round it, fits the display's usable area: 2 on a
// 1920x1080 desktop, 3 on 2560x1600, 4 on 3840x2160. A display that reports
// no size gets 1, and so does one too small even for 1: the window must open.
constexpr int LargestFittingScale(int usableW, int usableH, int frameW, int frameH, int screenW,
                                  int screenH) {
    if (usableW <= 0 || usableH <= 0 || screenW <= 0 || screenH <= 0) return 1;
    int scale = 1;
    while (scale < kMaxScale && (scale + 1) * screenW + frameW <= usableW &&
           (scale + 1) * screenH + frameH <= usableH)
        ++scale;
    return scale;
}

// The scale a new window takes: the one asked for (WindowScale) unless it does
// not fit, else the largest that fits. 0 (or less) asks for the largest.
constexpr int StartScale(int asked, int fitting) {
    if (asked < 1) return fitting;
    if (asked > kMaxScale) asked = kMaxScale;
    return asked < fitting ? asked : fitting;
}

// The picture in an output of outW x outH pixels: the largest integer scale
// that fits, centred, black bars around it. An output smaller than the
// picture gets scale 1 and a negative offset (the middle is shown).
struct View {
    int scale = 1;
    int x = 0, y = 0;  // output pixel of screen pixel (0, 0)
};
constexpr View Fit(int outW, int outH, int screenW, int screenH) {
    View v;
    if (screenW <= 0 || screenH <= 0) return v;
    const int sx = outW / screenW, sy = outH / screenH;
    v.scale = sx < sy ? sx : sy;
    if (v.scale < 1) v.scale = 1;
    v.x = (outW - screenW * v.scale) / 2;
    v.y = (outH - screenH * v.scale) / 2;
    return v;
}

// An output (window) coordinate to a screen coordinate along one axis,
// rounding toward minus infinity so that the pixel just outside the picture
// is -1 at every scale, bars included.
constexpr int ToScreen(int v, int offset, int scale) {
    const int d = v - offset;
    return d >= 0 ? d / scale : -((-d + scale - 1) / scale);
}

}  // namespace fit
