// How the 640x480 screen sits in the window: the integer scale a new window
// takes, and where the picture lands (and the mouse maps back) when the
// window is larger than the picture, as in fullscreen. Pure arithmetic, so
// tests can check it without a display.
#pragma once

namespace fit {

constexpr int kMaxScale = 4;

// The largest integer scale whose window height fits in three quarters of
// the display's usable height (1 on 1080p, 2 on 1440p, 3 on 2160p), at least
// 1 and at most kMaxScale. A display that reports no size gets 1.
constexpr int AutoScale(int usableHeight, int screenHeight) {
    if (usableHeight <= 0 || screenHeight <= 0) return 1;
    int scale = 1;
    while (scale < kMaxScale && (scale + 1) * screenHeight * 4 <= usableHeight * 3) ++scale;
    return scale;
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
