// Colour science for the readability tests: how a colour looks under the three colour
// vision deficiencies (the full-severity simulation matrices of Machado, Oliveira and
// Fernandes, 2009, applied in linear RGB) and how far apart two colours look (CIEDE2000).
#pragma once
#include <cmath>
#include <glm/glm.hpp>

namespace eng::test {

// Turns colours into a single number for how different they look to a given kind of vision. An
// sRGB colour goes through Simulate, which decodes it to linear light and applies the deficiency,
// then through LinearToLab, and two such results go to DeltaE2000. The order matters: LinearToLab
// expects linear values, so raw sRGB would give wrong distances. Both colours of a pair need the
// same Vision, and the functions keep no state.
enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia };

inline const char* VisionName(Vision v) {
    switch (v) {
        case Vision::Normal:
            return "normal vision";
        case Vision::Protanopia:
            return "protanopia";
        case Vision::Deuteranopia:
            return "deuteranopia";
        case Vision::Tritanopia:
            return "tritanopia";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

inline double SrgbToLinear(double s) {
    // Dark values use a straight line and the rest a power curve: 0.5 becomes about 0.214.
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// An sRGB colour (0..1) as seen with the given vision, in linear RGB.
inline glm::dvec3 Simulate(glm::dvec3 srgb, Vision v) {
    glm::dvec3 lin(SrgbToLinear(srgb.r), SrgbToLinear(srgb.g), SrgbToLinear(srgb.b));
    // Rows of the matrices as published; glm is column-major, hence the transpose.
    glm::dmat3 m(1.0);
    // Normal vision keeps the identity matrix. Each row of the others sums to about 1, so greys
    // pass through unchanged.
    if (v == Vision::Protanopia)
        m = glm::transpose(glm::dmat3(0.152286, 1.052583, -0.204868, 0.114503, 0.786281, 0.099216,
                                      -0.003882, -0.048116, 1.051998));
    else if (v == Vision::Deuteranopia)
        m = glm::transpose(glm::dmat3(0.367322, 0.860646, -0.227968, 0.280085, 0.672501, 0.047413,
                                      -0.011820, 0.042940, 0.968881));
    else if (v == Vision::Tritanopia)
        m = glm::transpose(glm::dmat3(1.255528, -0.076749, -0.178779, -0.078411, 0.930809, 0.147602,
                                      0.004733, 0.691367, 0.303900));
    // Negative and large weights can leave the range: under protanopia pure blue gives a red of
    // -0.204868, which becomes 0.
    return glm::clamp(m * lin, 0.0, 1.0);
}

// Linear RGB to CIE L*a*b* (D65 white).
inline glm::dvec3 LinearToLab(glm::dvec3 c) {
    double x = 0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b;
    double y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
    double z = 0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b;
    auto f = [](double t) {
        // The straight piece near zero makes black come out as exactly L* = 0.
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// CIEDE2000 colour difference (kL = kC = kH = 1).
inline double DeltaE2000(glm::dvec3 lab1, glm::dvec3 lab2) {
    const double pi = 3.14159265358979323846;
    auto deg = [&](double r) { return r * 180 / pi; };
    auto rad = [&](double d) { return d * pi / 180; };
    double c1 = std::hypot(lab1.y, lab1.z), c2 = std::hypot(lab2.y, lab2.z);
    double cBar = (c1 + c2) / 2;
    // Stretches a* for dull colours: g is 0.5 for greys, about 0.15 at a mean chroma of 25, and
    // near 0 for vivid ones.
    double g = 0.5 * (1 - std::sqrt(std::pow(cBar, 7) / (std::pow(cBar, 7) + std::pow(25.0, 7))));
    double a1 = (1 + g) * lab1.y, a2 = (1 + g) * lab2.y;
    double cp1 = std::hypot(a1, lab1.z), cp2 = std::hypot(a2, lab2.z);
    auto hue = [&](double b, double a) {
        // A grey has no hue, so it gets 0; other angles are moved into 0 to 360.
        if (a == 0 && b == 0) return 0.0;
        double h = deg(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    double hp1 = hue(lab1.z, a1), hp2 = hue(lab2.z, a2);
    double dL = lab2.x - lab1.x, dC = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = hp2 - hp1;
        // Takes the short way round the circle: from 350 to 10 is -340, which becomes 20.
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
    double lBar = (lab1.x + lab2.x) / 2, cpBar = (cp1 + cp2) / 2;
    double hBar = hp1 + hp2;
    // Hues 350 and 20 average to 5, not 185. If one colour is grey its hue is 0, so the plain sum
    // is already the other's hue.
    if (cp1 * cp2 != 0) {
        if (std::fabs(hp1 - hp2) <= 180)
            hBar /= 2;
        else
            hBar = hp1 + hp2 < 360 ? (hp1 + hp2 + 360) / 2 : (hp1 + hp2 - 360) / 2;
    }
    double t = 1 - 0.17 * std::cos(rad(hBar - 30)) + 0.24 * std::cos(rad(2 * hBar)) +
               0.32 * std::cos(rad(3 * hBar + 6)) - 0.20 * std::cos(rad(4 * hBar - 63));
    double dTheta = 30 * std::exp(-std::pow((hBar - 275) / 25, 2));
    double rc = 2 * std::sqrt(std::pow(cpBar, 7) / (std::pow(cpBar, 7) + std::pow(25.0, 7)));
    double sl = 1 + 0.015 * std::pow(lBar - 50, 2) / std::sqrt(20 + std::pow(lBar - 50, 2));
    double sc = 1 + 0.045 * cpBar, sh = 1 + 0.015 * cpBar * t;
    // Couples chroma and hue differences, strongest for vivid colours near hue 275.
    double rt = -std::sin(rad(2 * dTheta)) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dC / sc) * (dH / sh));
}

}  // namespace eng::test
