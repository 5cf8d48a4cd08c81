// The renderers Collect walks, kept from frame to frame. Most of a level is scenery that
// never moves, and most of that lies behind the camera or past the end of the view:
// walking all of it every frame (reading each renderer, its object and its transform
// from all over the heap) cost more than the frame's own work on what is in view.
//
// The world's list is copied when the scene trees change (a renderer made, enabled,
// disabled or destroyed, an object activated or re-parented: the tree clock), each entry
// with its world matrix and the stretch of track, along z, on which it could show
// anything: its bounding sphere and box and its blob shadow, for whichever primitive and
// material it may have by then (those are not watched). Each frame, an entry whose
// transform has not changed since is skipped when that stretch lies outside the view's
// (widened by how far a shadow can reach, for the floors; see CollectListed), and is
// otherwise collected from its kept matrix; one that moved is collected every frame until
// the list is made again. What is skipped could not have put a pixel on the screen, and
// what is collected is collected in the list's order, so the picture is the one a walk
// of the whole list draws.
#include <algorithm>
#include <glm/glm.hpp>
#include <limits>

#include "engine/render/gl/frame.hpp"
#include "engine/render/gl/gl_backend.hpp"

namespace eng::gl {

namespace {

// A shadow is a blob as wide as 0.75 of its caster's footprint on each side: a caster
// whose shadow could reach further along the track than this is walked every frame, so
// that the stretch each frame looks at for floors stays short.
constexpr float FAR_SHADOW = 8;

// The blob's half length along z over a caster's world box (as CollectShadows makes it).
float BlobReach(const glm::vec3& lo, const glm::vec3& hi) {
    return std::max((hi.z - lo.z) * 0.75f, 0.15f);
}

// The z range the view's frustum covers, from its corners: worked out in double, since
// the far corners of a near-to-far ratio of thousands are ill-conditioned in float.
bool ViewSpan(const glm::mat4& viewProjection, float& lo, float& hi) {
    const glm::dmat4 inverse = glm::inverse(glm::dmat4(viewProjection));
    double zLo = std::numeric_limits<double>::infinity(), zHi = -zLo;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::dvec4 ndc((corner & 1) ? 1 : -1, (corner & 2) ? 1 : -1, (corner & 4) ? 1 : -1,
                             1);
        const glm::dvec4 p = inverse * ndc;
        if (!(p.w > 0) || !std::isfinite(p.z)) return false;
        zLo = std::min(zLo, p.z / p.w);
        zHi = std::max(zHi, p.z / p.w);
    }
    if (!std::isfinite(zLo) || !std::isfinite(zHi)) return false;
    lo = static_cast<float>(zLo);
    hi = static_cast<float>(zHi);
    return true;
}

}  // namespace

bool GlRenderBackend::ListedCurrent(const World& world) const {
    return listedKept_ && listedWorld_ == &world && listedTree_ == SceneObject::TreeClock();
}

bool GlRenderBackend::RefreshListed(World& world) {
    if (ListedCurrent(world)) return false;
    // Made anew, whole: a list begun by ListSome is dropped, its matrices may be stale.
    listedKept_ = false;
    listingWorld_ = nullptr;
    ListSome(world, [] { return true; });
    return true;
}

// The list made a slice at a time, for a caller that keeps its tasks short (the draw
// ahead): renderers are added while `more` says so (asked every 16), and true comes back
// once the list is whole and kept. A list begun for another world, or before the trees
// changed, begins again. The clock of the list's start is every entry's: a transform that
// changes while the list is made counts as moved.
bool GlRenderBackend::ListSome(World& world, const std::function<bool()>& more) {
    if (ListedCurrent(world)) return true;
    const uint64_t tree = SceneObject::TreeClock();
    if (listedKept_ || listingWorld_ != &world || listingTree_ != tree) {
        listed_.clear();
        listedModels_.clear();
        listedKept_ = false;
        listingWorld_ = &world;
        listingTree_ = tree;
        listingClock_ = Transform::Clock();
    }
    size_t i = 0;
    for (const MeshRenderer* r : world.Listed<MeshRenderer>()) {
        if (i++ < listed_.size()) continue;
        const Transform& t = r->GetTransform();
        Listed e{r, &t, listingClock_, 0, 0, false, false};
        const glm::mat4 model = t.LocalToWorld();
        ListedSpan(model, e);
        listed_.push_back(e);
        listedModels_.push_back(model);
        if (listed_.size() % 16 == 0 && !more()) return false;
    }
    listedWorld_ = &world;
    listedTree_ = tree;
    listedKept_ = true;
    listedWalked_ = false;
    listingWorld_ = nullptr;
    return true;
}

// The stretch of track an entry could show anything on under `model`, whatever its
// primitive: every primitive's bounding sphere (what the view culls by), its box (as a
// floor) and the blob its box would cast (longer than the sphere, for a flat one).
void GlRenderBackend::ListedSpan(const glm::mat4& model, Listed& e) const {
    const float scale =
        std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                  glm::length(glm::vec3(model[2]))});
    float lo = std::numeric_limits<float>::infinity(), hi = -lo, blob = 0;
    for (int p = 0; p < PRIMITIVE_COUNT; ++p) {
        const Mesh& mesh = meshes_[static_cast<size_t>(p * DETAIL_LEVELS)];
        const float centre = glm::vec3(model * glm::vec4(mesh.center, 1)).z;
        const float radius = mesh.radius * scale;
        const MeshData& data = PrimitiveMesh(static_cast<Primitive>(p));
        glm::vec3 bLo, bHi;
        WorldBounds(model, data.boundsMin, data.boundsMax, bLo, bHi);
        const float reach = BlobReach(bLo, bHi), middle = (bLo.z + bHi.z) * 0.5f;
        blob = std::max(blob, reach);
        lo = std::min({lo, centre - radius, bLo.z, middle - reach});
        hi = std::max({hi, centre + radius, bHi.z, middle + reach});
    }
    e.zMin = lo;
    e.zMax = hi;
    // Not finite (a broken transform): never skipped, as the full walk would not skip it.
    e.wide = !(blob <= FAR_SHADOW) || !std::isfinite(lo) || !std::isfinite(hi);
}

// How far along z the blob of this renderer reaches from its middle, as a caster now;
// 0 when it casts none.
float GlRenderBackend::CasterReach(const MeshRenderer& r, const glm::mat4& model) const {
    if (!r.castShadow || r.material.Transparent()) return 0;
    const auto primitive =
        static_cast<Primitive>(std::clamp(static_cast<int>(r.mesh), 0, PRIMITIVE_COUNT - 1));
    const MeshData& data = PrimitiveMesh(primitive);
    glm::vec3 lo, hi;
    WorldBounds(model, data.boundsMin, data.boundsMax, lo, hi);
    if (!Finite(lo) || !Finite(hi)) return 0;  // CollectShadows drops it
    return BlobReach(lo, hi);
}

// Why skipping is safe. An entry skipped this frame has not moved, and its stretch lies
// outside the view's z range widened by `reach`, the longest blob reach of any caster
// collected this frame (at least FAR_SHADOW, which bounds every skipped-or-not static
// one). So its sphere is out of view; a blob of its own would lie out of view; and as a
// floor, any collected caster whose middle it holds has its blob out of view, whichever
// floor that blob lies on. Nothing it could add reaches the screen.
void GlRenderBackend::CollectListed(World& world, Frame& f) {
    const bool fresh = RefreshListed(world);
    // A list's first collect walks all of it, as the first frame after the trees changed
    // always did, whether that frame made the list or a draw ahead made it in slices: the
    // frame's lists and buffers then take their room for all of it there, not later.
    const bool walkAll = fresh || !listedWalked_;
    listedWalked_ = true;
    float reach = FAR_SHADOW;
    for (size_t i = 0; i < listed_.size(); ++i) {
        Listed& e = listed_[i];
        if (!fresh && !e.moving && e.transform->ChangedSince(e.keptAt)) e.moving = true;
        if (e.moving) listedModels_[i] = e.transform->LocalToWorld();
        if (e.moving || e.wide) reach = std::max(reach, CasterReach(*e.renderer, listedModels_[i]));
    }
    float lo = -std::numeric_limits<float>::infinity(), hi = -lo;
    if (float vLo, vHi; !walkAll && ViewSpan(f.viewProjection, vLo, vHi)) {
        // Slack for rounding, far beyond what float arithmetic can be off by.
        const float slack = 1 + 1e-3f * std::max(std::fabs(vLo), std::fabs(vHi));
        lo = vLo - reach - slack;
        hi = vHi + reach + slack;
    }
    // The list is in object order, the order in which a walk of the objects would meet
    // the renderers; the sorts of Collect keep draws in that order where depths tie.
    for (size_t i = 0; i < listed_.size(); ++i) {
        const Listed& e = listed_[i];
        if (!e.moving && !e.wide && (e.zMax < lo || e.zMin > hi)) continue;
        CollectRenderer(*e.renderer, listedModels_[i], f);
    }
}

}  // namespace eng::gl
