// The UI service: layout of every canvas, the draw list, hit tests and taps.
#include <algorithm>
#include <cmath>

#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"

namespace eng {

UiSystem::UiSystem(World& world) : world_(world) {
    hook_ = world_.AddPhaseHook(Phase::AfterFrame, [this] { Layout(); });
}

UiSystem::~UiSystem() { world_.RemovePhaseHook(hook_); }

glm::vec2 UiSystem::ScreenSize() const {
    glm::ivec2 s = world_.Get<Input>().ScreenSize();
    return glm::vec2(std::max(s.x, 1), std::max(s.y, 1));
}

void UiSystem::AddCanvas(Canvas* c) {
    for (auto& r : canvases_)
        if (r.Get() == c) return;
    canvases_.emplace_back(c);
}

void UiSystem::RemoveCanvas(Canvas* c) {
    std::erase_if(canvases_, [c](const Ref<Canvas>& r) { return !r || r.Get() == c; });
}

std::vector<Canvas*> UiSystem::Canvases() const {
    std::vector<Canvas*> out;
    for (auto& r : canvases_)
        if (Canvas* c = r.Get()) out.push_back(c);
    return out;
}

void UiSystem::SortCanvases() {
    sorted_.clear();
    for (auto& r : canvases_)
        if (Canvas* c = r.Get()) sorted_.push_back(c);
    // World-space canvases are drawn with the scene, so they come first; screen-space
    // ones by sort order, ties in creation order. An insertion sort: a handful of
    // canvases, stable, and nothing to allocate.
    auto before = [](const Canvas* a, const Canvas* b) {
        bool aw = a->renderMode == CanvasMode::WorldSpace,
             bw = b->renderMode == CanvasMode::WorldSpace;
        if (aw != bw) return aw;
        return a->sortOrder < b->sortOrder;
    };
    for (size_t i = 1; i < sorted_.size(); ++i)
        for (size_t k = i; k > 0 && before(sorted_[k], sorted_[k - 1]); --k)
            std::swap(sorted_[k], sorted_[k - 1]);
}

void UiSystem::Layout() {
    std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r; });
    SortCanvases();
    const glm::vec2 screen = ScreenSize();
    size_t count = 0;
    for (Canvas* canvas : sorted_) {
        canvas->PlaceOnScreen();
        if (!KeepLayout(*canvas, screen)) LayoutCanvas(*canvas, screen);
        count += canvas->layout_.items.size();
    }
    // Room for more than the first layout's items: texts that come and go in play (a
    // pickup's) then grow no list. Assigned in place, so that texts and sprite names reuse
    // their storage.
    if (drawList_.capacity() < count) drawList_.reserve(count + 32);
    drawList_.resize(count);
    size_t at = 0;
    for (Canvas* canvas : sorted_)
        for (const UiDrawItem& item : canvas->layout_.items) drawList_[at++] = item;
}

namespace {

// Screen pixels per canvas unit at an element (canvas units on a world-space canvas).
float UnitScale(Transform& t, bool worldSpace) {
    return worldSpace ? 1.0f : glm::length(glm::vec3(t.LocalToWorld()[1]));
}

void SetOutline(UiDrawItem& item, const UiOutline& o, float scale) {
    item.outlineColor = o.outlineColor;
    item.outlineWidth = std::max(o.outlineWidth, 0.0f) * scale;
    item.shadowColor = o.shadowColor;
    item.shadowOffset = o.shadowOffset * scale;
}

// What an element shows, copied from its Image or Text (every layout pass, laid out or not).
void ShowImage(UiDrawItem& item, const Image& img, float scale) {
    item.color = img.color;
    item.raycastTarget = img.raycastTarget;
    item.sprite = img.sprite;
    item.imageType = img.type;
    item.fillMethod = img.fillMethod;
    item.fillOrigin = img.fillOrigin;
    item.fillClockwise = img.fillClockwise;
    item.fillAmount = std::clamp(img.FillAmount(), 0.0f, 1.0f);
    SetOutline(item, img, scale);
}

void ShowText(UiDrawItem& item, const Text& txt, float scale) {
    item.color = txt.color;
    item.raycastTarget = txt.raycastTarget;
    item.text = txt.text;
    item.fontSize = txt.fontSize * scale;
    item.alignment = txt.alignment;
    // Canvas units to pixels without the element's own scale: the limit holds whatever
    // the element swells to.
    item.maxWidth = std::max(txt.maxWidth, 0.0f) *
                    (item.worldSpace || !item.canvas ? 1.0f : item.canvas->ScaleFactor());
    SetOutline(item, txt, scale);
}

bool SameRect(const Canvas::LayoutCache::Rect& r) {
    const RectTransform& rt = *r.rt;
    return rt.anchorMin == r.anchorMin && rt.anchorMax == r.anchorMax &&
           rt.anchoredPosition == r.anchoredPosition && rt.sizeDelta == r.sizeDelta &&
           rt.pivot == r.pivot;
}

}  // namespace

// Whether the canvas's last layout still holds, once the elements that moved or whose
// rects changed are laid out again with what is under them; if so, what its elements
// show is refreshed in place.
bool UiSystem::KeepLayout(Canvas& canvas, glm::vec2 screen) {
    Canvas::LayoutCache& cache = canvas.layout_;
    if (!cache.valid || cache.tree != SceneObject::TreeClock() || cache.screen != screen ||
        cache.renderMode != canvas.renderMode ||
        cache.referenceResolution != canvas.referenceResolution ||
        cache.matchWidthOrHeight != canvas.matchWidthOrHeight)
        return false;
    // The canvas and what is above it move everything in it.
    if (canvas.GetTransform().ChangedSince(cache.clock)) return false;
    const uint64_t since = cache.clock;
    bool mended = false;
    // In hierarchy order, so that a changed element is met before anything under it, and
    // its subtree is laid out once, with it.
    for (size_t i = 0; i < cache.nodes.size();) {
        const Canvas::LayoutCache::Node& n = cache.nodes[i];
        if (n.transform->Stamp() > since || (n.ownRect && !SameRect(cache.rects[n.firstRect]))) {
            if (!LayoutSubtree(canvas, i)) return false;
            mended = true;
            i = cache.nodes[i].end;
        } else {
            ++i;
        }
    }
    if (mended) {
        ++canvasLayouts_;
        cache.clock = Transform::Clock();
    }
    for (size_t i = 0; i < cache.items.size(); ++i) {
        const auto& [source, scale] = cache.sources[i];
        if (cache.items[i].kind == UiDrawItem::Kind::Image)
            ShowImage(cache.items[i], static_cast<const Image&>(*source), scale);
        else
            ShowText(cache.items[i], static_cast<const Text&>(*source), scale);
    }
    return true;
}

// Lays out node `at` of the canvas's kept layout and everything under it again, into its
// place in the layout. The trees are as they were (the tree clock has not moved), so the
// subtree makes the same nodes, rects and items; if it does not, the caller lays out the
// whole canvas.
bool UiSystem::LayoutSubtree(Canvas& canvas, size_t at) {
    Canvas::LayoutCache& cache = canvas.layout_;
    const Canvas::LayoutCache::Node n = cache.nodes[at];
    const size_t rectEnd =
        n.end < cache.nodes.size() ? cache.nodes[n.end].firstRect : cache.rects.size();
    const size_t itemEnd =
        n.end < cache.nodes.size() ? cache.nodes[n.end].firstItem : cache.items.size();
    part_.nodes.clear();
    part_.rects.clear();
    part_.items.clear();
    part_.sources.clear();
    LayoutTree(*n.transform, canvas, n.visible, part_);
    if (part_.nodes.size() != n.end - at || part_.rects.size() != rectEnd - n.firstRect ||
        part_.items.size() != itemEnd - n.firstItem)
        return false;
    for (size_t k = 0; k < part_.nodes.size(); ++k) {
        Canvas::LayoutCache::Node node = part_.nodes[k];
        node.end += static_cast<uint32_t>(at);
        node.firstRect += n.firstRect;
        node.firstItem += n.firstItem;
        cache.nodes[at + k] = node;
    }
    for (size_t k = 0; k < part_.rects.size(); ++k) {
        const RectTransform* rt = part_.rects[k].rt;
        cache.rects[n.firstRect + k] = {
            rt, rt->anchorMin, rt->anchorMax, rt->anchoredPosition, rt->sizeDelta, rt->pivot};
    }
    // Swapped, so that texts and sprite names keep their storage on both sides.
    for (size_t k = 0; k < part_.items.size(); ++k) {
        std::swap(cache.items[n.firstItem + k], part_.items[k]);
        cache.sources[n.firstItem + k] = part_.sources[k];
    }
    return true;
}

void UiSystem::LayoutCanvas(Canvas& canvas, glm::vec2 screen) {
    ++canvasLayouts_;
    Canvas::LayoutCache& cache = canvas.layout_;
    cache.nodes.clear();
    cache.rects.clear();
    cache.items.clear();
    cache.sources.clear();
    bool visible = canvas.IsActiveAndEnabled() && !canvas.Owner().DestroyRequested();
    LayoutTree(canvas.GetTransform(), canvas, visible, cache);
    // Taken after the pass: placing an element may fold a move into its position.
    for (auto& r : cache.rects)
        r = {r.rt,       r.rt->anchorMin, r.rt->anchorMax, r.rt->anchoredPosition, r.rt->sizeDelta,
             r.rt->pivot};
    cache.valid = true;
    cache.tree = SceneObject::TreeClock();
    cache.clock = Transform::Clock();
    cache.screen = screen;
    cache.renderMode = canvas.renderMode;
    cache.referenceResolution = canvas.referenceResolution;
    cache.matchWidthOrHeight = canvas.matchWidthOrHeight;
}

void UiSystem::LayoutTree(Transform& t, Canvas& canvas, bool visible, Canvas::LayoutCache& cache) {
    SceneObject& o = t.Object();
    ++elementsPlaced_;
    const size_t index = cache.nodes.size();
    cache.nodes.push_back({&t, 0, static_cast<uint32_t>(cache.rects.size()),
                           static_cast<uint32_t>(cache.items.size()), false, visible});
    if (auto* rt = o.GetComponent<RectTransform>()) {
        cache.nodes[index].ownRect = true;
        rt->Place();
        cache.rects.push_back({rt, {}, {}, {}, {}, {}});
        visible = visible && o.ActiveInHierarchy() && !o.DestroyRequested();
        if (visible) {
            bool world = canvas.renderMode == CanvasMode::WorldSpace;
            auto base = [&](UiDrawItem::Kind kind) {
                UiDrawItem item;
                item.kind = kind;
                item.object = &o;
                item.canvas = &canvas;
                item.worldSpace = world;
                if (world) item.canvasToWorld = canvas.GetTransform().LocalToWorld();
                item.rect = rt->ScreenRect();
                return item;
            };
            for (auto& c : o.Components()) {
                if (!c->Enabled()) continue;
                if (auto* img = ComponentAs<Image>(c.get())) {
                    UiDrawItem item = base(UiDrawItem::Kind::Image);
                    float scale = UnitScale(t, world);
                    ShowImage(item, *img, scale);
                    cache.items.push_back(std::move(item));
                    cache.sources.emplace_back(img, scale);
                } else if (auto* txt = ComponentAs<Text>(c.get())) {
                    UiDrawItem item = base(UiDrawItem::Kind::Text);
                    float scale = UnitScale(t, world);
                    ShowText(item, *txt, scale);
                    cache.items.push_back(std::move(item));
                    cache.sources.emplace_back(txt, scale);
                }
            }
        }
    } else if (&t != &canvas.GetTransform()) {
        // An object without a RectTransform has no rectangle of its own; what is under
        // it still belongs to the canvas.
        visible = visible && o.ActiveInHierarchy();
    }
    for (Transform* child : t.Children()) {
        if (child->Object().GetComponent<Canvas>()) continue;  // laid out as a canvas of its own
        LayoutTree(*child, canvas, visible, cache);
    }
    cache.nodes[index].end = static_cast<uint32_t>(cache.nodes.size());
}

SceneObject* UiSystem::Raycast(glm::vec2 screenPoint) {
    Layout();
    for (auto it = drawList_.rbegin(); it != drawList_.rend(); ++it) {
        if (it->worldSpace || !it->raycastTarget) continue;
        if (it->rect.Contains(screenPoint)) return const_cast<SceneObject*>(it->object);
    }
    return nullptr;
}

Button* UiSystem::ButtonAt(glm::vec2 screenPoint) {
    SceneObject* hit = Raycast(screenPoint);
    for (Transform* t = hit ? &hit->GetTransform() : nullptr; t; t = t->Parent()) {
        SceneObject& o = t->Object();
        if (auto* b = o.GetComponent<Button>(); b && b->Enabled())
            return b->interactable ? b : nullptr;  // a disabled button still swallows the tap
        if (o.GetComponent<Canvas>()) break;
    }
    return nullptr;
}

void UiSystem::ProcessPointers() {
    if (pointerFrame_ == world_.time.frameCount) return;
    pointerFrame_ = world_.time.frameCount;
    Input& in = world_.Get<Input>();
    std::vector<Ref<Button>> taps;
    auto release = [&](int id, glm::vec2 pos) {
        auto it = pressed_.find(id);
        if (it == pressed_.end()) return;
        Ref<Button> down = it->second;
        pressed_.erase(it);
        if (down && ButtonAt(pos) == down.Get()) taps.push_back(down);
    };
    for (int i = 0; i < in.TouchCount(); ++i) {
        const Touch& touch = in.GetTouch(i);
        switch (touch.phase) {
            case TouchPhase::Began:
                pressed_[touch.fingerId] = Ref<Button>(ButtonAt(touch.position));
                break;
            case TouchPhase::Ended:
                release(touch.fingerId, touch.position);
                break;
            case TouchPhase::Cancelled:
                pressed_.erase(touch.fingerId);
                break;
            default:
                break;
        }
    }
    // With the mouse acting as a finger, its clicks already came in as touches.
    if (!in.mouseAsTouch) {
        constexpr int MOUSE = -1;
        if (in.GetMouseButtonDown(0)) pressed_[MOUSE] = Ref<Button>(ButtonAt(in.MousePosition()));
        if (in.GetMouseButtonUp(0)) release(MOUSE, in.MousePosition());
    }
    for (auto& b : taps) {
        Button* button = b.Get();
        if (!button || !button->IsActiveAndEnabled() || !button->interactable) continue;
        try {
            button->Press();
        } catch (const std::exception& e) {
            Log::Error(button->Name() + " (Button): " + e.what());
        }
    }
}

glm::vec3 WorldToScreenPoint(const glm::vec3& world) {
    Camera* cam = Camera::Main();
    if (!cam) throw NullReference("there is no main camera");
    return cam->WorldToScreenPoint(world);
}

}  // namespace eng
