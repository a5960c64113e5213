#pragma once
// The display: its size in points and its scale (device pixels per point), set by the host.

#include "CGGeometry.h"

class UIScreen {
public:
    static UIScreen& mainScreen();

    double scale() const { return scale_; }
    void setScale(double scale);
    // The phone's 320 x 480 points unless the host says otherwise.
    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds) { bounds_ = bounds; }
    CGRect applicationFrame() const { return bounds_; }

private:
    double scale_ = 1;
    CGRect bounds_ = CGRectMake(0, 0, 320, 480);
};
