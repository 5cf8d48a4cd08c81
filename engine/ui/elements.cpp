// Canvas, RectTransform, Image and Text: sizes, placement and measurement.
#include <algorithm>
#include <cmath>

#include "engine/input/input.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/ui/sprite_names.hpp"
#include "engine/ui/ui.hpp"

namespace eng {

namespace {

// What a UI element sits in: the parent's size and pivot, when the parent is UI.
struct UiParent {
    // False when the parent is missing or has no UI component; the element then keeps its own
    // position, and its size is sizeDelta.
    bool ui = false;
    glm::vec2 size{0};
    glm::vec2 pivot{0.5f};
};

UiParent ParentOf(const Transform& t) {
    UiParent p;
    Transform* parent = t.Parent();
    if (!parent) return p;
    SceneObject& o = parent->Object();
    // Only the direct parent is asked. The canvas comes first because its object may carry a
    // RectTransform too, whose pivot counts only in world space: a screen-space canvas is centred
    // on its position.
    if (auto* canvas = o.GetComponent<Canvas>()) {
        p.ui = true;
        p.size = canvas->Size();
        auto* rt = o.GetComponent<RectTransform>();
        p.pivot =
            (canvas->renderMode == CanvasMode::WorldSpace && rt) ? rt->pivot : glm::vec2(0.5f);
    } else if (auto* rt = o.GetComponent<RectTransform>()) {
        p.ui = true;
        p.size = rt->Size();
        p.pivot = rt->pivot;
    }
    return p;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
size_t CodepointCount(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

const std::vector<std::string>& BuiltinSprites() {
    static const std::vector<std::string> names(std::begin(BUILTIN_SPRITE_NAMES),
                                                std::end(BUILTIN_SPRITE_NAMES));
    return names;
}

bool IsBuiltinSprite(std::string_view name) {
    const auto& all = BuiltinSprites();
    return std::find(all.begin(), all.end(), name) != all.end();
}

// --- Canvas -----------------------------------------------------------------------------

float Canvas::ScaleFactor() const {
    if (renderMode == CanvasMode::WorldSpace) return 1;
    glm::vec2 screen = GetWorld().Get<UiSystem>().ScreenSize();
    // A reference of at least 1 on each axis keeps the divisions below from dividing by zero.
    glm::vec2 ref = glm::max(referenceResolution, glm::vec2(1));
    float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blended in log space, so that halfway between a screen twice as wide and one half
    // as high comes out at 1, not at 1.25.
    float logW = std::log2(screen.x / ref.x), logH = std::log2(screen.y / ref.y);
    // With a reference of 1080x1920, a 2160x1920 screen gives logW = 1 and logH = 0: the scale is
    // 2 at match 0, 1 at match 1 and about 1.41 at 0.5.
    return std::exp2(logW + (logH - logW) * match);
}

// At match 0 a screen-space canvas keeps the reference width and only its height varies: with a
// 1080x1920 reference, a 2160x4800 screen has scale 2 and size 1080x2400.
glm::vec2 Canvas::Size() const {
    if (renderMode == CanvasMode::ScreenSpace)
        return GetWorld().Get<UiSystem>().ScreenSize() / ScaleFactor();
    if (auto* rt = Owner().GetComponent<RectTransform>()) return rt->sizeDelta;
    return referenceResolution;
}

void Canvas::OnCreate() {
    GetWorld().Get<UiSystem>().AddCanvas(this);
    PlaceOnScreen();
}

void Canvas::PlaceOnScreen() {
    if (renderMode != CanvasMode::ScreenSpace) return;
    glm::vec2 screen = GetWorld().Get<UiSystem>().ScreenSize();
    float s = ScaleFactor();
    // Set on every pass: a canvas already in place is not changed by it (see Transform),
    // so it keeps its stamp and the layout of the canvas is kept (see UiSystem).
    Transform& t = GetTransform();
    t.SetPosition(glm::vec3(screen * 0.5f, 0));
    t.SetRotation(glm::quat(1, 0, 0, 0));
    t.SetLocalScale(glm::vec3(s, s, 1));
}

void Canvas::OnDestroy() {
    // Find may return null, where Get would create the service just to remove a canvas from it.
    if (auto* ui = GetWorld().Find<UiSystem>()) ui->RemoveCanvas(this);
}

// --- RectTransform ----------------------------------------------------------------------

glm::vec2 RectTransform::Size() const {
    if (auto* canvas = Owner().GetComponent<Canvas>()) {
        if (canvas->renderMode == CanvasMode::ScreenSpace) return canvas->Size();
        return sizeDelta;
    }
    UiParent p = ParentOf(GetTransform());
    if (!p.ui) return sizeDelta;
    // Anchors 0 and 1 in a parent 1080 wide with a sizeDelta of -40 give 1040. Where the two
    // anchors are equal, the size is sizeDelta alone.
    return (anchorMax - anchorMin) * p.size + sizeDelta;
}

UiRect RectTransform::LocalRect() const {
    glm::vec2 size = Size();
    glm::vec2 pv = pivot;
    if (auto* canvas = Owner().GetComponent<Canvas>();
        canvas && canvas->renderMode == CanvasMode::ScreenSpace)
        pv = glm::vec2(0.5f);
    UiRect r;
    // The pivot is the local origin: a width of 100 with pivot 0.25 runs from -25 to 75.
    r.min = -pv * size;
    r.max = r.min + size;
    return r;
}

// The walk goes on to the top of the tree, so with nested canvases the outermost one is returned.
Canvas* RectTransform::RootCanvas() const {
    Canvas* found = nullptr;
    for (Transform* t = &GetTransform(); t; t = t->Parent())
        if (auto* c = t->Object().GetComponent<Canvas>()) found = c;
    return found;
}

UiRect RectTransform::ScreenRect() const {
    UiRect local = LocalRect();
    glm::mat4 m = GetTransform().LocalToWorld();
    Canvas* canvas = RootCanvas();
    // Under a screen-space canvas, world units are already pixels. Here the canvas's own transform
    // is taken out again, which leaves canvas units.
    if (canvas && canvas->renderMode == CanvasMode::WorldSpace)
        m = canvas->GetTransform().WorldToLocal() * m;
    const glm::vec2 corners[4] = {
        local.min, {local.max.x, local.min.y}, local.max, {local.min.x, local.max.y}};
    UiRect out;
    // All four corners are needed, since a rotation can make any of them the extreme one. The
    // first seeds the bounds; starting from the zero rectangle would always include the origin.
    for (int i = 0; i < 4; ++i) {
        glm::vec2 p = glm::vec2(m * glm::vec4(corners[i], 0, 1));
        out.min = i == 0 ? p : glm::min(out.min, p);
        out.max = i == 0 ? p : glm::max(out.max, p);
    }
    return out;
}

void RectTransform::FillParent() {
    anchorMin = glm::vec2(0);
    anchorMax = glm::vec2(1);
    anchoredPosition = glm::vec2(0);
    sizeDelta = glm::vec2(0);
    // Forgets the last layout, or Place could take an earlier move of the transform as an offset
    // and add it to the anchoredPosition just cleared.
    placed_ = false;
    Place();
}

void RectTransform::Place() {
    if (Owner().GetComponent<Canvas>()) return;  // a canvas places itself
    Transform& t = GetTransform();
    UiParent p = ParentOf(t);
    if (!p.ui) return;
    glm::vec3 local = t.LocalPosition();
    // If the last layout wrote x = 10 and a tween has since set 15, anchoredPosition.x grows by 5
    // and the layout below arrives at 15 again, as long as nothing else changed.
    glm::vec2 now(local.x, local.y);
    // A move since the last layout (a tween, a position set by code) is kept.
    if (placed_ && now != laidOut_) anchoredPosition += now - laidOut_;
    glm::vec2 parentMin = -p.pivot * p.size;
    glm::vec2 aMin = parentMin + anchorMin * p.size;
    glm::vec2 aMax = parentMin + anchorMax * p.size;
    // In a parent 1000 wide with pivot 0.5, both anchors at 1 give aMin = aMax = 500; an
    // anchoredPosition of -20 then puts the pivot at 480.
    glm::vec2 pos = aMin + (aMax - aMin) * pivot + anchoredPosition;
    // Set only when it moves, so that a transform in place keeps its stamp.
    if (pos != now) t.SetLocalPosition(glm::vec3(pos, local.z));
    laidOut_ = pos;
    placed_ = true;
}

void RectTransform::OnCreate() { Place(); }

bool RectTransform::ResetForReuse() {
    laidOut_ = glm::vec2(0);
    // Without this, the position set for the next use would count as a move since the old layout.
    placed_ = false;
    return true;
}

// --- Image, Text ------------------------------------------------------------------------

void Image::SetFillAmount(float value) {
    // Infinity gives 0 as well as NaN, not a full image.
    fillAmount = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

glm::vec2 Text::PreferredSize() const {
    constexpr float ADVANCE = 0.55f, LINE_HEIGHT = 1.2f;
    size_t widest = 0, lines = 1, start = 0;
    // Runs one past the end so that the last line, which has no newline, is measured too.
    // "ab\ncde" at size 10 has widest 3 and 2 lines, so 16.5 by 24; an empty text is 0 wide and
    // one line high.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            widest =
                std::max(widest, CodepointCount(std::string_view(text).substr(start, i - start)));
            if (i < text.size()) ++lines;
            start = i + 1;
        }
    }
    return {static_cast<float>(widest) * ADVANCE * fontSize,
            static_cast<float>(lines) * LINE_HEIGHT * fontSize};
}

}  // namespace eng
