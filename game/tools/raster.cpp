/*
 * Draws flat shapes and pixel text in software into a row-by-row RGBA byte buffer, with y growing
 * downwards, and saves it as a PNG. The shape methods work out a box of pixels, test or measure
 * each pixel's centre where the shape needs it, and hand the pixel to Blend, which clips and mixes
 * it over what is already there. The order of calls therefore decides what lies on top. Text and
 * StrokeRect are built from FillRect. Coordinates are in pixels, and pixel (x, y) has its centre
 * at (x + 0.5, y + 0.5).
 */
#include "game/tools/raster.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace Game {

namespace {

// Seven rows of five pixels each, the top row first.
using Glyph = std::array<const char*, 7>;
// Built on the first call and kept. Letters are present in upper case only, which is why Text
// converts before looking up. A new glyph needs seven rows of at least five characters, because
// Text indexes them without a check.
const std::map<char, Glyph>& Font() {
    static const std::map<char, Glyph> font = {
        {'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
        {'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
        {'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
        {'3', {"11111", "00010", "00100", "00010", "00001", "10001", "01110"}},
        {'4', {"00010", "00110", "01010", "10010", "11111", "00010", "00010"}},
        {'5', {"11111", "10000", "11110", "00001", "00001", "10001", "01110"}},
        {'6', {"00110", "01000", "10000", "11110", "10001", "10001", "01110"}},
        {'7', {"11111", "00001", "00010", "00100", "01000", "01000", "01000"}},
        {'8', {"01110", "10001", "10001", "01110", "10001", "10001", "01110"}},
        {'9', {"01110", "10001", "10001", "01111", "00001", "00010", "01100"}},
        {'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
        {'B', {"11110", "10001", "10001", "11110", "10001", "10001", "11110"}},
        {'C', {"01110", "10001", "10000", "10000", "10000", "10001", "01110"}},
        {'D', {"11100", "10010", "10001", "10001", "10001", "10010", "11100"}},
        {'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
        {'F', {"11111", "10000", "10000", "11110", "10000", "10000", "10000"}},
        {'G', {"01110", "10001", "10000", "10111", "10001", "10001", "01111"}},
        {'H', {"10001", "10001", "10001", "11111", "10001", "10001", "10001"}},
        {'I', {"01110", "00100", "00100", "00100", "00100", "00100", "01110"}},
        {'J', {"00111", "00010", "00010", "00010", "00010", "10010", "01100"}},
        {'K', {"10001", "10010", "10100", "11000", "10100", "10010", "10001"}},
        {'L', {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}},
        {'M', {"10001", "11011", "10101", "10101", "10001", "10001", "10001"}},
        {'N', {"10001", "10001", "11001", "10101", "10011", "10001", "10001"}},
        {'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
        {'P', {"11110", "10001", "10001", "11110", "10000", "10000", "10000"}},
        {'Q', {"01110", "10001", "10001", "10001", "10101", "10010", "01101"}},
        {'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
        {'S', {"01111", "10000", "10000", "01110", "00001", "00001", "11110"}},
        {'T', {"11111", "00100", "00100", "00100", "00100", "00100", "00100"}},
        {'U', {"10001", "10001", "10001", "10001", "10001", "10001", "01110"}},
        {'V', {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}},
        {'W', {"10001", "10001", "10001", "10101", "10101", "10101", "01010"}},
        {'X', {"10001", "10001", "01010", "00100", "01010", "10001", "10001"}},
        {'Y', {"10001", "10001", "10001", "01010", "00100", "00100", "00100"}},
        {'Z', {"11111", "00001", "00010", "00100", "01000", "10000", "11111"}},
        {'-', {"00000", "00000", "00000", "11111", "00000", "00000", "00000"}},
        {'.', {"00000", "00000", "00000", "00000", "00000", "01100", "01100"}},
        {':', {"00000", "01100", "01100", "00000", "01100", "01100", "00000"}},
        {'+', {"00000", "00100", "00100", "11111", "00100", "00100", "00000"}},
        {'/', {"00001", "00010", "00010", "00100", "01000", "01000", "10000"}},
        {'(', {"00010", "00100", "01000", "01000", "01000", "00100", "00010"}},
        {')', {"01000", "00100", "00010", "00010", "00010", "00100", "01000"}},
        {'>', {"01000", "00100", "00010", "00001", "00010", "00100", "01000"}},
        {'%', {"11001", "11010", "00010", "00100", "01000", "01011", "10011"}},
    };
    return font;
}

constexpr int GLYPH_ADVANCE = 6;  // five pixels and a gap

glm::u8vec4 ToBytes(glm::vec4 c) {
    // The conversion to bytes cuts off the fraction, so adding 0.5 rounds to nearest: 0.5 becomes
    // 127.5, then 128. Clamping first keeps 1.0 at 255.5, which still ends as 255.
    c = glm::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f;
    return glm::u8vec4(c);
}

// Twice the signed area of the triangle a, b, p: the sign tells on which side of the line a-b the
// point lies, and 0 means on it. For a (0,0), b (2,0), p (0,1) it is 2, with p below the line in
// the picture.
float Cross(glm::vec2 a, glm::vec2 b, glm::vec2 p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

}  // namespace

// Sizes below 1 are raised to 1, so there is always a pixel. The buffer is sized from the members,
// not the arguments, so width_ and height_ must be declared ahead of pixels_. The product is taken
// in size_t to avoid int overflow.
Raster::Raster(int width, int height, glm::vec4 background)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), ToBytes(background)) {}

glm::u8vec4 Raster::At(int x, int y) const {
    // A point outside the picture reads as transparent black instead of failing.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Raster::Blend(int x, int y, glm::vec4 color, float coverage) {
    // FillCircle, FillTriangle and Line do not clip their boxes to the picture and rely on this
    // test.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    glm::u8vec4& px =
        pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    // Coverage is the share of the pixel a shape takes up, and it scales the colour's own alpha.
    const float a = std::clamp(color.a * coverage, 0.0f, 1.0f);
    const glm::vec4 under = glm::vec4(px) / 255.0f;
    const glm::vec3 rgb = glm::mix(glm::vec3(under), glm::vec3(color), a);
    // Opaque pixels stay opaque, as a + 1 * (1 - a) is 1. Opaque red at coverage 0.25 over white
    // gives (1, 0.75, 0.75), stored as 255, 191, 191.
    px = ToBytes(glm::vec4(rgb, a + under.a * (1 - a)));
}

// Takes the corners in either order and rounds outwards to whole pixels without soft edges: x from
// 1.2 to 3.1 fills columns 1, 2 and 3. Rectangles that meet at a whole coordinate do not overlap,
// which matters for translucent colours.
void Raster::FillRect(glm::vec2 min, glm::vec2 max, glm::vec4 color) {
    const int x0 = static_cast<int>(std::floor(std::min(min.x, max.x)));
    const int x1 = static_cast<int>(std::ceil(std::max(min.x, max.x)));
    const int y0 = static_cast<int>(std::floor(std::min(min.y, max.y)));
    const int y1 = static_cast<int>(std::ceil(std::max(min.y, max.y)));
    // The loop bounds are clipped here, so a rectangle far larger than the picture costs no more
    // than its visible part.
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) Blend(x, y, color);
}

// The border lies inside the rectangle. The top and bottom bars take the full width and the sides
// fit between them, so no corner is blended twice. Unlike FillRect this needs min to be the
// smaller corner, and a size of at least 2w both ways to keep the bars apart.
void Raster::StrokeRect(glm::vec2 min, glm::vec2 max, float w, glm::vec4 color) {
    FillRect(min, {max.x, min.y + w}, color);
    FillRect({min.x, max.y - w}, max, color);
    FillRect({min.x, min.y + w}, {min.x + w, max.y - w}, color);
    FillRect({max.x - w, min.y + w}, {max.x, max.y - w}, color);
}

void Raster::FillCircle(glm::vec2 c, float r, glm::vec4 color) {
    // The box is a pixel larger than the radius, to leave room for the soft edge.
    const int x0 = static_cast<int>(std::floor(c.x - r - 1)), x1 = static_cast<int>(c.x + r + 1);
    const int y0 = static_cast<int>(std::floor(c.y - r - 1)), y1 = static_cast<int>(c.y + r + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = glm::length(glm::vec2(x + 0.5f, y + 0.5f) - c);
            // Coverage falls from 1 to 0 over one pixel around the rim. With r = 3, a centre at
            // distance 2.5 gets 1, at 3 gets 0.5 and at 3.5 gets 0.
            const float coverage = std::clamp(r + 0.5f - d, 0.0f, 1.0f);
            if (coverage > 0) Blend(x, y, color, coverage);
        }
}

void Raster::FillTriangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color) {
    // Swapping two corners reverses the winding, so the corners may come in either order and the
    // inside test below can ask for the same sign on all three edges.
    if (Cross(a, b, c) < 0) std::swap(b, c);
    const int x0 = static_cast<int>(std::floor(std::min({a.x, b.x, c.x})));
    const int x1 = static_cast<int>(std::ceil(std::max({a.x, b.x, c.x})));
    const int y0 = static_cast<int>(std::floor(std::min({a.y, b.y, c.y})));
    const int y1 = static_cast<int>(std::ceil(std::max({a.y, b.y, c.y})));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const glm::vec2 p(x + 0.5f, y + 0.5f);
            // A centre exactly on an edge counts as inside, so triangles sharing an edge may both
            // paint it. Coverage is full or nothing; the edges are not smoothed.
            if (Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0)
                Blend(x, y, color);
        }
}

void Raster::Line(glm::vec2 a, glm::vec2 b, float w, glm::vec4 color) {
    const glm::vec2 d = b - a;
    const float len2 = glm::dot(d, d);
    const float r = w * 0.5f;
    const int x0 = static_cast<int>(std::floor(std::min(a.x, b.x) - r - 1));
    const int x1 = static_cast<int>(std::ceil(std::max(a.x, b.x) + r + 1));
    const int y0 = static_cast<int>(std::floor(std::min(a.y, b.y) - r - 1));
    const int y1 = static_cast<int>(std::ceil(std::max(a.y, b.y) + r + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const glm::vec2 p(x + 0.5f, y + 0.5f);
            // Finds the nearest point of the segment; the clamp gives the line round ends. For a
            // (0,0), b (10,0), pixel (11,0) has t = 1.15, held to 1, and is about 1.58 from b;
            // with w = 4 its coverage is 0.92. When both ends coincide t is 0 and the line becomes
            // a dot, without a division by zero.
            const float t = len2 > 0 ? std::clamp(glm::dot(p - a, d) / len2, 0.0f, 1.0f) : 0.0f;
            const float dist = glm::length(p - (a + d * t));
            const float coverage = std::clamp(r + 0.5f - dist, 0.0f, 1.0f);
            // Consecutive segments overlap at their shared end, so a translucent polyline is
            // blended twice there.
            if (coverage > 0) Blend(x, y, color, coverage);
        }
}

// Leaves out the gap after the last glyph: "AB" at scale 2 is (12 - 1) * 2 = 22 wide, whereas Text
// returns 24 for it. Empty text is handled apart, as the formula would give a negative width.
float Raster::TextWidth(const std::string& text, int scale) {
    return text.empty() ? 0.0f
                        : static_cast<float>((GLYPH_ADVANCE * static_cast<int>(text.size()) - 1) *
                                             std::max(1, scale));
}

float Raster::Text(glm::vec2 pos, const std::string& text, int scale, glm::vec4 color) {
    // Clamped the same way as in TextWidth, so measured and drawn text agree for a scale of 0 or
    // less.
    scale = std::max(1, scale);
    const auto& font = Font();
    float x = pos.x;
    for (char ch : text) {
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        auto it = font.find(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        if (it != font.end())
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (it->second[static_cast<size_t>(row)][col] == '1')
                        FillRect({x + static_cast<float>(col * scale),
                                  pos.y + static_cast<float>(row * scale)},
                                 {x + static_cast<float>((col + 1) * scale),
                                  pos.y + static_cast<float>((row + 1) * scale)},
                                 color);
        // Advances for characters without a glyph too, so a space leaves a gap. The step is the
        // same for each byte, which TextWidth relies on.
        x += static_cast<float>(GLYPH_ADVANCE * scale);
    }
    return x - pos.x;
}

bool Raster::WritePng(const std::string& path, std::string& error) const {
    // The last argument is the length of a row in bytes: rows follow each other without padding,
    // at four bytes a pixel. The writer returns 0 on failure, and the message then names the path.
    if (!stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace Game
