#pragma once
// A colour as the painter takes it: red, green, blue and alpha, each 0 to 1, not premultiplied.

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    friend bool operator==(const Color&, const Color&) = default;

    static constexpr Color white(double level, double alpha = 1) { return {level, level, level, alpha}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    // The same colour with its alpha multiplied by factor.
    constexpr Color withAlpha(double factor) const { return {r, g, b, a * factor}; }
    constexpr bool isClear() const { return a <= 0; }
};

// The colour t of the way from a to b, each channel (alpha too) interpolated linearly.
constexpr Color mix(Color a, Color b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A canvas pixel read back: 8-bit channels, not premultiplied.
struct PixelRGBA {
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
    unsigned char a = 0;
    friend bool operator==(const PixelRGBA&, const PixelRGBA&) = default;
};
