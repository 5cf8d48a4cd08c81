// Raster: a small RGBA picture drawn in software, for the tools that print a picture of
// the game's data (the level map). Shapes are blended with their alpha; text uses a 5x7
// pixel font of capitals, digits and a little punctuation, scaled by whole pixels.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace Game {

class Raster {
public:
    Raster(int width, int height, glm::vec4 background);
    int Width() const { return width_; }
    int Height() const { return height_; }
    glm::u8vec4 At(int x, int y) const;  // transparent black outside the picture

    void FillRect(glm::vec2 min, glm::vec2 max, glm::vec4 color);
    void StrokeRect(glm::vec2 min, glm::vec2 max, float width, glm::vec4 color);
    void FillCircle(glm::vec2 center, float radius, glm::vec4 color);
    void FillTriangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color);
    void Line(glm::vec2 a, glm::vec2 b, float width, glm::vec4 color);
    // `pos` is the top-left corner; returns the width drawn.
    float Text(glm::vec2 pos, const std::string& text, int scale, glm::vec4 color);
    static float TextWidth(const std::string& text, int scale);

    bool WritePng(const std::string& path, std::string& error) const;

private:
    void Blend(int x, int y, glm::vec4 color, float coverage = 1.0f);
    int width_, height_;
    std::vector<glm::u8vec4> pixels_;
};

}  // namespace Game
