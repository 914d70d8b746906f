// A FilterRecord and FilterGlobals filled in by hand around two pixel buffers, for driving the
// plane conversion and the renderer without a host.
#pragma once

#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

#include "state/Globals.h"
#include "state/Parameters.h"
#include "noise/Noise.h"

namespace renderfixture {

// What the renderer's callbacks saw.
struct Calls {
    std::vector<std::pair<int32, int32>> progress;
    int polls = 0;
    int abortAtPoll = -1;  // poll number (from 0) that answers true; -1: never
};

inline Calls& calls() {
    static Calls c;
    return c;
}

inline void PI_CDECL recordProgress(int32 done, int32 total) { calls().progress.push_back({done, total}); }
inline Boolean PI_CDECL answerAbort() { return calls().polls++ == calls().abortAtPoll ? 1 : 0; }

// The sample the renderer is to write at (row, column) of its region, from the arithmetic as
// stated: divisor 101 x d truncated, float noise clamped to 0..1, blend, then rounding.
inline uint32_t referenceSample(const NoiseParameters& p, const PSRGBColor& foreground, const PSRGBColor& background,
                                int bytesPerSample, int row, int column, int plane, double d = 1.0,
                                double colourScale = 1.0 / 65535) {
    int divisor = (int)(101 * d);
    double q = 1.0 / (double)p.scale;
    double x = ((column + d * p.x) * q) / divisor;
    double y = ((row + d * p.y) * q) / divisor;
    double z = ((d * p.z) * q) / divisor;
    double t = turbulence(x, y, z, p.octaves, p.lacunarity, p.gain) + 0.25;
    float v = t > 2.0 ? 2.0f : (float)t;  // beyond the float range: the upper clamp all the same
    if (v > 1) v = 1;
    if (!(v >= 0)) v = 0;  // NaN takes the foreground
    const uint16 fg[3] = {foreground.red, foreground.green, foreground.blue};
    const uint16 bg[3] = {background.red, background.green, background.blue};
    float blended = (float)((1.0 - v) * (fg[plane] * colourScale) + v * (bg[plane] * colourScale));
    double full = bytesPerSample == 2 ? 32768 : 255;
    double s = (double)(int)(blended * full + 0.5);
    return (uint32_t)(s > full ? full : s);
}

struct Fixture {
    FilterRecord record;
    FilterGlobals globals;
    int16 result = 0;
    NoiseParameters parameters;
    void* parameterData = &parameters;  // `parameters` is a handle: dereferenced once
    int width, height, planes, bytesPerSample;
    int rowPadding;
    std::vector<uint8_t> in, out;

    // A width x height image, whole, as the buffers of a request: region is all of it.
    Fixture(int w, int h, int planeCount, int bps, int padding = 0)
        : width(w), height(h), planes(planeCount), bytesPerSample(bps), rowPadding(padding) {
        memset(&record, 0, sizeof record);
        memset(&globals, 0, sizeof globals);
        setDefaultParameters(&parameters);
        record.planes = (int16)planes;
        record.imageMode = bps == 2 ? (planes <= 2 ? plugInModeGray16 : plugInModeRGB48)
                                    : (planes <= 2 ? plugInModeGrayScale : plugInModeRGBColor);
        record.foreground = PSRGBColor{0, 0, 0};
        record.background = PSRGBColor{65535, 65535, 65535};
        record.parameters = reinterpret_cast<Handle>(&parameterData);
        record.progressProc = recordProgress;
        record.abortProc = answerAbort;
        record.imageSize = Point{(int16)h, (int16)w};
        record.wholeSize = record.imageSize;
        in.assign((size_t)rowBytes() * h, 0);
        out.assign((size_t)rowBytes() * h, 0xA5);
        record.inData = in.data();
        record.outData = out.data();
        record.inRowBytes = record.outRowBytes = rowBytes();
        record.inColumnBytes = record.outColumnBytes = planes * bps;
        globals.result = &result;
        globals.filterRecord = &record;
        globals.region = Rect{0, 0, (int16)h, (int16)w};
        calls() = Calls();
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    int32 rowBytes() const { return width * planes * bytesPerSample + rowPadding; }
    size_t offset(int row, int column, int plane) const {
        return (size_t)row * rowBytes() + ((size_t)column * planes + plane) * bytesPerSample;
    }
    uint32_t sample(const std::vector<uint8_t>& buffer, int row, int column, int plane) const {
        size_t o = offset(row, column, plane);
        return bytesPerSample == 2 ? (uint32_t)(buffer[o] | buffer[o + 1] << 8) : buffer[o];
    }
    uint32_t outSample(int row, int column, int plane) const { return sample(out, row, column, plane); }
    void setIn(int row, int column, int plane, uint32_t value) {
        size_t o = offset(row, column, plane);
        in[o] = (uint8_t)value;
        if (bytesPerSample == 2) in[o + 1] = (uint8_t)(value >> 8);
    }
};

}  // namespace renderfixture
