// The UI pass: the UI system's draw list becomes one vertex buffer of screen-pixel
// triangles over the atlas. Elements of world-space canvases are projected through the
// camera first, so they stand where the 3D scene puts them.
#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/render/gl/frame.hpp"
#include "engine/render/gl/gl_backend.hpp"
#include "engine/ui/ui.hpp"

namespace eng::gl {

namespace {

// Turns each UI draw item into vertices while a frame is collected, and sends them to GL when that
// frame is drawn. CollectUi hands the items in list order to AddImage or AddText, which append to
// the frame's `ui` vector, mostly through AddQuad. Depth testing is off in DrawUi, so that order
// alone decides what covers what: shadow first, then outline, then the element itself. Positions
// are in pixels with y pointing up, or in canvas units until CollectUi projects them. The vector
// is the only link between the two steps.
glm::vec2 Lerp(glm::vec2 a, glm::vec2 b, glm::vec2 t) { return a + (b - a) * t; }

// Where a ray from the rectangle's centre at `angle` leaves it.
glm::vec2 RectEdge(const UiRect& r, float angle) {
    glm::vec2 half = r.Size() * 0.5f;
    glm::vec2 d(std::cos(angle), std::sin(angle));
    // The nearer of the vertical and horizontal sides is the one the ray meets first. A ray almost
    // parallel to a side gets a huge distance instead of a division by zero, so the other side
    // wins.
    float sx = std::fabs(d.x) > 1e-6f ? half.x / std::fabs(d.x) : 1e30f;
    float sy = std::fabs(d.y) > 1e-6f ? half.y / std::fabs(d.y) : 1e30f;
    return r.Center() + d * std::min(sx, sy);
}

}  // namespace

// `a` takes uvA and `b` takes uvB; the other two corners mix them. Corners are not indexed, so a
// quad costs six vertices.
void GlRenderBackend::AddQuad(std::vector<UiVertex>& out, glm::vec2 a, glm::vec2 b, glm::vec2 uvA,
                              glm::vec2 uvB, glm::vec4 color, glm::vec2 edge) {
    UiVertex v00{a, uvA, color, edge}, v10{{b.x, a.y}, {uvB.x, uvA.y}, color, edge};
    UiVertex v11{b, uvB, color, edge}, v01{{a.x, b.y}, {uvA.x, uvB.y}, color, edge};
    out.insert(out.end(), {v00, v10, v11, v00, v11, v01});
}

// The outline and the drop shadow behind a simple image: the sprite's distances drawn
// with a lower edge over its cell's margin, or a larger plain block without a sprite.
void GlRenderBackend::AddImageBacking(std::vector<UiVertex>& out, const UiDrawItem& item,
                                      glm::vec2 uvMin, glm::vec2 uvMax) {
    const UiRect& r = item.rect;
    const float w = std::max(item.outlineWidth, 0.0f);
    auto pass = [&](glm::vec2 offset, glm::vec4 colour, float softness) {
        colour.a *= item.color.a;  // fades with the element
        if (colour.a <= 0) return;
        if (item.sprite.empty()) {
            AddQuad(out, r.min - w + offset, r.max + w + offset, atlas_.WhiteUv(), atlas_.WhiteUv(),
                    colour);
            return;
        }
        glm::vec2 half = r.Size() * 0.5f, uvHalf = (uvMax - uvMin) * 0.5f;
        // Position and texture grow by the same fraction, so the sprite inside the enlarged quad
        // keeps the size and place of the image drawn over it.
        glm::vec2 grow = half * SPRITE_MARGIN, uvGrow = uvHalf * SPRITE_MARGIN;
        // A sprite spans two units across its shorter side.
        float perPx = SPRITE_STEP * 2 / std::max(std::min(r.Size().x, r.Size().y), 1.0f);
        // Distance values rise towards the inside, so a lower edge moves the contour outwards, by
        // `w` pixels here. With a shorter side of 64 pixels, one pixel is SPRITE_STEP / 32. The
        // floor keeps the edge above zero for wide outlines on small sprites.
        float edge = std::max(SPRITE_EDGE - w * perPx, 0.03f);
        AddQuad(out, r.min - grow + offset, r.max + grow + offset, uvMin - uvGrow, uvMax + uvGrow,
                colour, {edge, softness * perPx});
    };
    // Uses the outline's width too, so the shadow is that of the outlined shape.
    pass(item.shadowOffset, item.shadowColor, 2);
    if (w > 0) pass({0, 0}, item.outlineColor, 0);
}

void GlRenderBackend::AddImage(std::vector<UiVertex>& out, const UiDrawItem& item) {
    glm::vec2 uvMin = atlas_.WhiteUv(), uvMax = atlas_.WhiteUv();
    if (!item.sprite.empty()) atlas_.SpriteUv(item.sprite, uvMin, uvMax);
    const UiRect& r = item.rect;
    glm::vec2 size = r.Size();
    // An empty rectangle must stop here: uvAt divides by the size.
    if (size.x <= 0 || size.y <= 0 || item.color.a <= 0) return;
    float fill = std::clamp(item.fillAmount, 0.0f, 1.0f);
    auto uvAt = [&](glm::vec2 p) { return Lerp(uvMin, uvMax, (p - r.min) / size); };

    // Filled images get no outline or shadow, even when completely full.
    if (item.imageType != ImageType::Filled) AddImageBacking(out, item, uvMin, uvMax);
    if (item.imageType != ImageType::Filled || fill >= 1) {
        AddQuad(out, r.min, r.max, uvMin, uvMax, item.color);
        return;
    }
    if (fill <= 0) return;
    if (item.fillMethod == FillMethod::Horizontal || item.fillMethod == FillMethod::Vertical) {
        int axis = item.fillMethod == FillMethod::Horizontal ? 0 : 1;
        glm::vec2 a = r.min, b = r.max;
        // Cutting the quad and its texture at the same place reveals the sprite instead of
        // squeezing it. With x from 0 to 200 and a fill of 0.25, origin 1 keeps 150 to 200 and any
        // other origin keeps 0 to 50.
        if (item.fillOrigin == 1)
            a[axis] = r.max[axis] - size[axis] * fill;
        else
            b[axis] = r.min[axis] + size[axis] * fill;
        AddQuad(out, a, b, uvAt(a), uvAt(b), item.color);
        return;
    }
    // Radial: a fan from the centre, starting at the origin's side, through every corner
    // the sweep passes so the edges stay straight.
    const float starts[] = {glm::half_pi<float>(), 0, -glm::half_pi<float>(), glm::pi<float>()};
    // With y up, origins 0 to 3 start at the top, right, bottom and left, and a clockwise sweep
    // runs towards smaller angles.
    float start = starts[std::clamp(item.fillOrigin, 0, 3)];
    float dir = item.fillClockwise ? -1.0f : 1.0f;
    float sweep = fill * glm::two_pi<float>();
    std::vector<float> steps = {0, sweep};
    glm::vec2 half = size * 0.5f;
    for (glm::vec2 corner : {glm::vec2(half.x, half.y), glm::vec2(-half.x, half.y),
                             glm::vec2(-half.x, -half.y), glm::vec2(half.x, -half.y)}) {
        float a = std::atan2(corner.y, corner.x);
        // The corner's distance along the sweep, in [0, 2 pi).
        float along = std::fmod((a - start) * dir + 4 * glm::two_pi<float>(), glm::two_pi<float>());
        // For a square filled 0.25 clockwise from the top, the sweep is pi/2. The top right corner
        // lies pi/4 along and is added, giving two triangles; the top left lies 7 pi/4 along and
        // is left out.
        if (along > 0 && along < sweep) steps.push_back(along);
    }
    std::sort(steps.begin(), steps.end());
    glm::vec2 c = r.Center();
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        glm::vec2 p0 = RectEdge(r, start + dir * steps[i]);
        glm::vec2 p1 = RectEdge(r, start + dir * steps[i + 1]);
        out.push_back({c, uvAt(c), item.color});
        out.push_back({p0, uvAt(p0), item.color});
        out.push_back({p1, uvAt(p1), item.color});
    }
}

void GlRenderBackend::AddText(std::vector<UiVertex>& out, const UiDrawItem& item) {
    if (!atlas_.HasFont() || item.text.empty() || item.fontSize <= 0 || item.color.a <= 0) return;
    std::vector<std::vector<uint32_t>> lines(1);
    for (uint32_t cp : DecodeUtf8(item.text)) {
        if (cp == '\n')
            lines.emplace_back();
        else if (cp != '\r')
            lines.back().push_back(cp);
    }
    float scale = item.fontSize / atlas_.BakePx();
    // Captures `scale` by reference, so the widths measured for alignment below already include
    // any shrinking to maxWidth.
    auto lineWidth = [&](const std::vector<uint32_t>& line) {
        float width = 0;
        for (uint32_t cp : line)
            if (const Glyph* g = atlas_.Find(cp)) width += g->advance * scale;
        return width;
    };
    if (item.maxWidth > 0) {
        float widest = 0;
        for (const auto& line : lines) widest = std::max(widest, lineWidth(line));
        // The outline takes its width on both sides. With maxWidth 100 and an outline of 4, the
        // room is 92, so a widest line of 184 halves the scale of the whole text.
        const float room = std::max(item.maxWidth - 2 * std::max(item.outlineWidth, 0.0f), 1.0f);
        if (widest > room) scale *= room / widest;
    }
    const float lineHeight = atlas_.LineGap() * scale;
    const float blockHeight = lineHeight * static_cast<float>(lines.size());
    const int align = static_cast<int>(item.alignment);
    // Alignment counts along rows of three: 5 gives column 2 and row 1, the middle right.
    const int column = align % 3, row = align / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    const UiRect& r = item.rect;
    float top = row == 0   ? r.max.y
                : row == 1 ? r.Center().y + blockHeight * 0.5f
                           : r.min.y + blockHeight;
    struct Quad {
        glm::vec2 a, b, uvA, uvB;
    };
    std::vector<Quad> quads;
    for (size_t li = 0; li < lines.size(); ++li) {
        const float width = lineWidth(lines[li]);
        float pen = column == 0   ? r.min.x
                    : column == 1 ? r.Center().x - width * 0.5f
                                  : r.max.x - width;
        float baseline = top - atlas_.Ascent() * scale - lineHeight * static_cast<float>(li);
        for (uint32_t cp : lines[li]) {
            const Glyph* g = atlas_.Find(cp);
            // A character without a glyph takes no room, just as in lineWidth, so alignment and
            // drawing agree.
            if (!g) continue;
            // Glyphs without a picture, such as a space, only move the pen.
            if (g->size.x > 0 && g->size.y > 0) {
                glm::vec2 topLeft(pen + g->offset.x * scale, baseline - g->offset.y * scale);
                glm::vec2 a(topLeft.x, topLeft.y - g->size.y * scale),
                    b(topLeft.x + g->size.x * scale, topLeft.y);
                // Glyph rows run down the texture: the bottom edge samples uvMax.y.
                quads.push_back({a, b, {g->uvMin.x, g->uvMax.y}, {g->uvMax.x, g->uvMin.y}});
            }
            pen += g->advance * scale;
        }
    }
    // Distance value per screen pixel at this size; the glyphs carry GLYPH_PAD atlas
    // pixels of distance, which bounds how wide an outline can grow.
    const float perPx = GLYPH_STEP / std::max(scale, 1e-3f);
    const float outline = std::max(item.outlineWidth, 0.0f);
    const float outlineEdge = std::max(GLYPH_EDGE - outline * perPx, 0.04f);
    // Each pass covers all glyphs before the next begins, so one letter's outline never lies over
    // its neighbour's face.
    auto pass = [&](glm::vec2 offset, glm::vec4 colour, glm::vec2 edge) {
        if (colour.a <= 0) return;
        for (const Quad& q : quads)
            AddQuad(out, q.a + offset, q.b + offset, q.uvA, q.uvB, colour, edge);
    };
    // The outline and the shadow fade with the text.
    const float alpha = item.color.a;
    pass(item.shadowOffset, item.shadowColor * glm::vec4(1, 1, 1, alpha), {outlineEdge, perPx * 2});
    if (outline > 0) pass({0, 0}, item.outlineColor * glm::vec4(1, 1, 1, alpha), {outlineEdge, 0});
    pass({0, 0}, item.color, {GLYPH_EDGE, 0});
}

void GlRenderBackend::CollectUi(World& world, Frame& f) {
    UiSystem* ui = world.Find<UiSystem>();
    if (!ui) return;
    std::vector<UiVertex>& out = f.ui;
    const glm::vec2 screen(f.viewport);
    for (const UiDrawItem& item : ui->DrawList()) {
        size_t first = out.size();
        if (item.kind == UiDrawItem::Kind::Image)
            AddImage(out, item);
        else
            AddText(out, item);
        // `first` marks where this item's vertices begin, so only those are projected or removed.
        if (!item.worldSpace || first == out.size()) continue;
        // Canvas units -> world -> screen pixels; an element behind the camera is dropped.
        bool visible = f.hasCamera;
        glm::mat4 toClip = f.viewProjection * item.canvasToWorld;
        for (size_t i = first; visible && i < out.size(); ++i) {
            glm::vec4 clip = toClip * glm::vec4(out[i].position, 0, 1);
            // Tested before the division by w. One vertex nearer than the near plane drops the
            // whole element, including vertices already projected.
            if (clip.w < f.nearClip) {
                visible = false;
                break;
            }
            glm::vec2 ndc = glm::vec2(clip) / clip.w;
            // Maps -1..1 to pixels without flipping y: the centre of a 1920 by 1080 view becomes
            // (960, 540).
            out[i].position = (ndc * 0.5f + 0.5f) * screen;
        }
        if (!visible) out.resize(first);
    }
}

void GlRenderBackend::DrawUi(Frame& f) {
    if (f.ui.empty()) return;
    const glm::vec2 screen(f.viewport);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(programs_[UI]);
    glUniform2f(Uniform(UI, "uScreen"), screen.x, screen.y);
    glUniform1i(Uniform(UI, "uAtlas"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiBuffer_);
    uiStream_.used = 0;
    const size_t at = Stream(uiStream_, f.ui.data(), f.ui.size() * sizeof(UiVertex));
    // Stream's result is in bytes while GL counts in vertices, so it has to be a whole number of
    // vertices.
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(at / sizeof(UiVertex)),
                 static_cast<GLsizei>(f.ui.size()));
    ++drawCalls_;
    vertices_ += static_cast<int64_t>(f.ui.size());
    // Only the depth test is put back; blending stays on and culling off.
    glEnable(GL_DEPTH_TEST);
}

}  // namespace eng::gl
