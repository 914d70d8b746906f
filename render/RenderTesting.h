// Native build only: a clock the renderer's tests control.
#pragma once

struct RenderTestState {
    double (*clock)() = nullptr;  // non-null: replaces the monotonic clock
};

RenderTestState* renderTestState();
