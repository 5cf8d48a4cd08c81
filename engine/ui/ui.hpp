// UI: canvases, rectangles laid out by anchors, images, text labels and buttons.
//
// A Canvas is the root of a UI tree. A screen-space canvas covers the screen: its size
// in canvas units follows the reference resolution (portrait 1080x1920) scaled to the
// real screen (Input::ScreenSize), and it places itself at the screen's centre with
// the scale factor as its transform scale, so the world position of anything under it
// is its screen point in pixels (origin bottom-left). A world-space canvas stands in
// the 3D scene where its transform puts it; its rectangle is its RectTransform's size
// in canvas units, and its transform (usually a small scale) maps those to the world.
// A disabled canvas draws nothing and takes no taps.
//
// RectTransform places its object inside the parent's rectangle, like this:
//   anchor rectangle = parent rectangle at anchorMin .. anchorMax (fractions);
//   size             = anchor rectangle size + sizeDelta;
//   pivot point      = the anchor rectangle's point at `pivot` + anchoredPosition.
// The object's local position (x, y) is written from that when the RectTransform is
// created and on every layout pass. Code may still move the transform (a tween of the
// local x, a world position set on a screen-space element): the layout sees the move
// and takes it into anchoredPosition, so it sticks. Components that move a UI element
// while they are being created must come after its RectTransform (on the same object
// or below it), since the RectTransform's own creation places the element.
//
// Image (colour, sprite name, fill amount: horizontal, vertical or radial) and Text
// (string, colour, size, alignment) are the drawn elements. Sprites are names from a
// small built-in set that the renderer draws procedurally (BuiltinSprites()). Text is
// measured with a fixed advance per character here; the desktop renderer brings the
// font atlas.
//
// Button: a tap on it (a touch that begins and ends inside it, or a left click pressed
// and released inside it) calls a method by name on a component of its target object,
// as wired in the data: {"Button": {"target": "#popup", "method": "NextLevel"}}. Only
// methods that the target's type registered (TypeBuilder::Method) can be called. Taps go
// to the topmost element under the pointer that takes taps (raycastTarget): an image
// drawn over a button (a darkening backdrop) keeps the tap from it. Every press is
// traced as "button".
//
// The layout runs in the frame's AfterFrame phase; headless, everything is laid out and
// hit-tested exactly as on screen, just not drawn. UiSystem::DrawList() is what the
// renderer draws: the visible elements in draw order (canvases by sortOrder, each in
// hierarchy order, parents before children).
//
// A canvas is laid out again only when something its layout reads has changed since it
// was last laid out: the screen size, its own fields, the scene trees (an object
// activated, deactivated, re-parented or destroyed, a component added, enabled,
// disabled or destroyed: SceneObject::TreeClock), its own transform or one above it, a
// transform in it (moved by a tween or by code: Transform stamps), or a RectTransform's
// anchors, pivot, position or size. A move or a rect change inside the canvas lays out
// again only that element and what is under it: nothing else reads it (an element's
// place depends only on its parent's rectangle and on the transforms above it).
// Otherwise its elements keep their rectangles, and only what they show (colour,
// sprite, fill, text, outline) is copied again from the components, since code sets
// those fields directly.
#pragma once
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/event/event.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/ref.hpp"

namespace eng {

enum class CanvasMode { ScreenSpace, WorldSpace };
enum class ImageType { Simple, Filled };
// Horizontal fills from the left (origin 0) or right (1); Vertical from the bottom (0) or
// top (1); Radial360 sweeps from the top (origin 0), right (1), bottom (2) or left (3).
enum class FillMethod { Horizontal, Vertical, Radial360 };
enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Canvas;
class RectTransform;

struct UiRect {
    glm::vec2 min{0};
    glm::vec2 max{0};
    glm::vec2 Size() const { return max - min; }
    glm::vec2 Center() const { return (min + max) * 0.5f; }
    bool Contains(glm::vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

// The names of the sprites the renderer can draw.
const std::vector<std::string>& BuiltinSprites();
bool IsBuiltinSprite(std::string_view name);

// An outline around a drawn element and a drop shadow behind it, in canvas units. A
// transparent colour (the default) draws none. Both follow the element's shape: the
// glyphs of a text, the sprite of an image, the rectangle of a plain image.
struct UiOutline {
    glm::vec4 outlineColor{0, 0, 0, 0};
    float outlineWidth = 0;
    glm::vec4 shadowColor{0, 0, 0, 0};
    glm::vec2 shadowOffset{0, -6};

    template <class T>
    static void Reflect(TypeBuilder<T>& t) {
        t.Field("outlineColor", &UiOutline::outlineColor)
            .Field("outlineWidth", &UiOutline::outlineWidth);
        t.Field("shadowColor", &UiOutline::shadowColor)
            .Field("shadowOffset", &UiOutline::shadowOffset);
    }
};

struct UiDrawItem {
    enum class Kind { Image, Text };
    Kind kind = Kind::Image;
    const SceneObject* object = nullptr;
    const Canvas* canvas = nullptr;
    bool worldSpace = false;
    glm::mat4 canvasToWorld{1};  // world-space canvases: canvas units to world
    UiRect rect;                 // screen pixels, or canvas units on a world-space canvas
    glm::vec4 color{1};
    bool raycastTarget = false;
    // Images.
    std::string sprite;
    ImageType imageType = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1;
    // Outline and shadow, in the rect's units (pixels on a screen-space canvas).
    glm::vec4 outlineColor{0};
    float outlineWidth = 0;
    glm::vec4 shadowColor{0};
    glm::vec2 shadowOffset{0};
    // Text.
    std::string text;
    float fontSize = 0;  // pixels on a screen-space canvas, canvas units otherwise
    TextAlign alignment = TextAlign::MiddleCenter;
    float maxWidth = 0;  // in the rect's units; 0: no limit
};

class Canvas : public Component {
public:
    CanvasMode renderMode = CanvasMode::ScreenSpace;
    glm::vec2 referenceResolution{1080, 1920};
    // 0: the scale follows the screen's width, 1: its height; between: a geometric blend.
    float matchWidthOrHeight = 0;
    int sortOrder = 0;

    // Screen pixels per canvas unit (1 for a world-space canvas).
    float ScaleFactor() const;
    // The canvas rectangle in its own units, centred on its position.
    glm::vec2 Size() const;
    // A screen-space canvas: centre on the screen, scale by the scale factor.
    void PlaceOnScreen();

    void OnCreate() override;
    void OnDestroy() override;

    // What the last layout of this canvas read and made (see the top of this file).
    struct LayoutCache {
        bool valid = false;
        uint64_t tree = 0;   // SceneObject::TreeClock() when it was made
        uint64_t clock = 0;  // Transform::Clock() right after it was made
        glm::vec2 screen{0};
        CanvasMode renderMode = CanvasMode::ScreenSpace;
        glm::vec2 referenceResolution{0};
        float matchWidthOrHeight = 0;
        struct Rect {
            const RectTransform* rt;
            glm::vec2 anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
        };
        // Every transform laid out, in hierarchy order (parents before children), with
        // where its subtree's nodes, rects and items begin and end.
        struct Node {
            Transform* transform;
            uint32_t end;        // one past the last node of its subtree
            uint32_t firstRect;  // its own rect (when it has one), then its subtree's
            uint32_t firstItem;  // its own items, then its subtree's
            bool ownRect;        // it has a RectTransform
            bool visible;        // what the pass was handed for it (from above it)
        };
        std::vector<Node> nodes;
        std::vector<Rect> rects;        // their RectTransforms, as laid out
        std::vector<UiDrawItem> items;  // this canvas's part of the draw list
        // Per item: the Image or Text it shows and its unit scale.
        std::vector<std::pair<const Component*, float>> sources;
    };

    static void Reflect(TypeBuilder<Canvas>& t) {
        t.Field("renderMode", &Canvas::renderMode)
            .Field("referenceResolution", &Canvas::referenceResolution);
        t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
            .Field("sortOrder", &Canvas::sortOrder);
    }

private:
    friend class UiSystem;
    LayoutCache layout_;
};

class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 anchoredPosition{0};
    glm::vec2 sizeDelta{100, 100};
    glm::vec2 pivot{0.5f};

    // Own size in canvas units.
    glm::vec2 Size() const;
    // The rectangle relative to the own pivot, in canvas units.
    UiRect LocalRect() const;
    // The rectangle on screen in pixels (screen-space canvas), or in the canvas's own
    // units (world-space canvas). Bounds of the transformed corners.
    UiRect ScreenRect() const;
    // Stretches to the parent's rectangle exactly.
    void FillParent();
    // Applies anchors and position to the transform now (the layout pass does it too).
    void Place();

    Canvas* RootCanvas() const;

    void OnCreate() override;
    // Kept for reuse: placed again from scratch when it comes back.
    bool ResetForReuse() override;

    static void Reflect(TypeBuilder<RectTransform>& t) {
        t.Field("anchorMin", &RectTransform::anchorMin)
            .Field("anchorMax", &RectTransform::anchorMax);
        t.Field("anchoredPosition", &RectTransform::anchoredPosition)
            .Field("sizeDelta", &RectTransform::sizeDelta);
        t.Field("pivot", &RectTransform::pivot);
    }

private:
    glm::vec2 laidOut_{0};  // the local x, y the layout wrote last
    bool placed_ = false;
};

class Image : public Component, public UiOutline {
public:
    glm::vec4 color{1, 1, 1, 1};
    std::string sprite;  // empty: a plain rectangle
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool raycastTarget = true;

    float FillAmount() const { return fillAmount; }
    // Clamped to 0..1.
    void SetFillAmount(float value);

    static void Reflect(TypeBuilder<Image>& t) {
        t.Field("color", &Image::color).Field("sprite", &Image::sprite).Field("type", &Image::type);
        t.Field("fillMethod", &Image::fillMethod).Field("fillOrigin", &Image::fillOrigin);
        t.Field("fillClockwise", &Image::fillClockwise).Field("fillAmount", &Image::fillAmount);
        t.Field("raycastTarget", &Image::raycastTarget);
        UiOutline::Reflect(t);
    }

private:
    float fillAmount = 1;
};

class Text : public Component, public UiOutline {
public:
    std::string text;
    glm::vec4 color{1, 1, 1, 1};
    float fontSize = 48;  // canvas units
    TextAlign alignment = TextAlign::MiddleCenter;
    bool raycastTarget = false;
    // The widest the drawn text may be, in canvas units, outline included and with every
    // scale of the element applied (a punch, a parent's scale): a wider text is drawn
    // smaller, about its own alignment point. 0: no limit.
    float maxWidth = 0;

    // The size the text needs, in canvas units: a fixed advance per character and a
    // fixed line height (the renderer's font may differ a little).
    glm::vec2 PreferredSize() const;
    // Kept for reuse: a text holds nothing but its fields, which its user sets again.
    bool ResetForReuse() override { return true; }

    static void Reflect(TypeBuilder<Text>& t) {
        t.Field("text", &Text::text)
            .Field("color", &Text::color)
            .Field("fontSize", &Text::fontSize);
        t.Field("alignment", &Text::alignment).Field("raycastTarget", &Text::raycastTarget);
        t.Field("maxWidth", &Text::maxWidth);
        UiOutline::Reflect(t);
    }
};

class Button : public Component {
public:
    Ref<SceneObject> target;
    std::string method;
    bool interactable = true;
    // Raised after the target's method, for code that listens to a button (a click
    // sound subscribes when its button first shows, which may be in play: room for it is
    // taken when the button is built).
    Event<> OnClick;

    Button() { OnClick.Reserve(2); }

    // What a tap does: trace it, call the method, raise OnClick.
    void Press();
    // Taps are gathered once per frame, from the first button that updates.
    void Update() override;

    static void Reflect(TypeBuilder<Button>& t) {
        t.Field("target", &Button::target)
            .Field("method", &Button::method)
            .Field("interactable", &Button::interactable);
        t.Method("Press", &Button::Press);
    }
};

class UiSystem : public Service {
public:
    explicit UiSystem(World& world);
    ~UiSystem() override;

    glm::vec2 ScreenSize() const;
    // Places every element of every canvas (phase AfterFrame; also before hit tests).
    void Layout();
    // The visible elements as of the last layout, in draw order.
    const std::vector<UiDrawItem>& DrawList() const { return drawList_; }
    // The topmost element at a screen point that takes taps, on an enabled
    // screen-space canvas; nothing when the point is over no such element.
    SceneObject* Raycast(glm::vec2 screenPoint);
    // The button a tap at that point would press, if any.
    Button* ButtonAt(glm::vec2 screenPoint);
    // Turns this frame's touches and clicks into presses (once per frame).
    void ProcessPointers();

    void AddCanvas(Canvas* c);
    void RemoveCanvas(Canvas* c);
    std::vector<Canvas*> Canvases() const;

    // How many canvas layouts ran (a clean canvas is not laid out; one laid out again
    // only in part counts too), and how many elements they placed, for tests and tuning.
    uint64_t CanvasLayouts() const { return canvasLayouts_; }
    uint64_t ElementsPlaced() const { return elementsPlaced_; }

private:
    void LayoutTree(Transform& t, Canvas& canvas, bool visible, Canvas::LayoutCache& cache);
    bool KeepLayout(Canvas& canvas, glm::vec2 screen);
    bool LayoutSubtree(Canvas& canvas, size_t node);
    void LayoutCanvas(Canvas& canvas, glm::vec2 screen);
    void SortCanvases();

    World& world_;
    std::vector<Ref<Canvas>> canvases_;
    std::vector<Canvas*> sorted_;
    std::vector<UiDrawItem> drawList_;
    uint64_t canvasLayouts_ = 0;
    uint64_t elementsPlaced_ = 0;
    Canvas::LayoutCache part_;  // a subtree laid out again, before it goes into its canvas's
    std::map<int, Ref<Button>> pressed_;  // finger id (-1: the mouse) -> button under the press
    uint64_t pointerFrame_ = 0;
    int hook_ = 0;
};

// Where the main camera sees a world point: screen pixels, z = distance in front.
glm::vec3 WorldToScreenPoint(const glm::vec3& world);

void RegisterUiEngineTypes();

}  // namespace eng

ENG_ENUM_NAMES(eng::CanvasMode, "ScreenSpace", "WorldSpace");
ENG_ENUM_NAMES(eng::ImageType, "Simple", "Filled");
ENG_ENUM_NAMES(eng::FillMethod, "Horizontal", "Vertical", "Radial360");
ENG_ENUM_NAMES(eng::TextAlign, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft",
               "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight");
