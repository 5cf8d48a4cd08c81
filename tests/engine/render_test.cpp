/*
 * Checks cameras, materials, mesh renderers, the per-frame backend call and the primitive meshes,
 * on the CPU and without opening a window. Most of the camera tests go through CameraRig, where
 * the screen size set on the world's Input decides the aspect the projection uses. Renderers are
 * built from inline JSON scenes, so those tests cover the reading of fields as well as the
 * components. The mesh tests compare vertices and triangles with the exact shapes, first at the
 * default detail and then at each coarser level. The last test ties the level chosen for a size on
 * screen to the outline error measured from the mesh itself.
 */
#include "engine/render/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <glm/gtc/constants.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/data/builder.hpp"
#include "engine/input/input.hpp"
#include "engine/render/primitives.hpp"

namespace {

using eng::Camera;
using eng::Material;

// A world with one camera at its default place, looking along +z with a 90 degree vertical field
// of view. The screen size goes to Input, not to the camera, so a test can change it later through
// the world.
struct CameraRig {
    eng::World world;
    Camera* camera = nullptr;
    CameraRig(glm::ivec2 screen = {1000, 500}) {
        world.Get<eng::Input>().SetScreenSize(screen);
        camera = world.CreateObject("Camera")->AddComponent<Camera>();
        camera->fieldOfView = 90;
    }
};

TEST(Camera, WorldToScreenPlacesPointsOnTheView) {
    CameraRig rig;
    // Vertical fov 90 at aspect 2: at depth 10 the view spans y in [-10, 10], x in [-20, 20].
    struct Case {
        glm::vec3 world;
        glm::vec3 screen;
    };
    // The screen point is in pixels and its z is the depth in world units. For {10, 5, 10} the
    // half extents at depth 10 are 20 and 10, so the point is halfway out on both axes: 500 + 0.5
    // * 500 = 750 and 250 + 0.5 * 250 = 375.
    const Case cases[] = {
        {{0, 0, 10}, {500, 250, 10}},    // centre
        {{20, 0, 10}, {1000, 250, 10}},  // right edge: +x of the camera is screen right
        {{-20, 0, 10}, {0, 250, 10}},    // left edge
        {{0, 10, 10}, {500, 500, 10}},   // top edge (origin bottom-left, y up)
        {{0, -10, 10}, {500, 0, 10}},    // bottom edge
        {{10, 5, 10}, {750, 375, 10}},   // a quarter in from the top-right corner
        {{0, 0, 50}, {500, 250, 50}},    // further away, still centred
    };
    for (const auto& c : cases) {
        glm::vec3 s = rig.camera->WorldToScreenPoint(c.world);
        EXPECT_NEAR(s.x, c.screen.x, 1e-2) << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_NEAR(s.y, c.screen.y, 1e-2) << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_NEAR(s.z, c.screen.z, 1e-3) << c.world.x << "," << c.world.y << "," << c.world.z;
    }
}

TEST(Camera, FollowsItsTransformAndReportsPointsBehindIt) {
    CameraRig rig;
    auto& t = rig.camera->GetTransform();
    t.SetPosition({3, 2, -5});
    t.SetEulerAngles({0, 90, 0});  // now looking along world +x
    glm::vec3 ahead = rig.camera->WorldToScreenPoint({13, 2, -5});
    EXPECT_NEAR(ahead.x, 500, 1e-2);
    EXPECT_NEAR(ahead.y, 250, 1e-2);
    EXPECT_NEAR(ahead.z, 10, 1e-3);

    // The camera stands at x = 3, so x = -7 is 10 units behind it. The sign of z is what tells
    // such a point from a visible one; x and y need only be finite.
    glm::vec3 behind = rig.camera->WorldToScreenPoint({-7, 2, -5});
    EXPECT_LT(behind.z, 0);
    EXPECT_NEAR(behind.z, -10, 1e-3);
    EXPECT_TRUE(std::isfinite(behind.x) && std::isfinite(behind.y));

    // In the camera's own plane there is no projection, but the numbers stay finite.
    glm::vec3 beside = rig.camera->WorldToScreenPoint({3, 2, 0});
    EXPECT_NEAR(beside.z, 0, 1e-4);
    EXPECT_TRUE(std::isfinite(beside.x) && std::isfinite(beside.y));
}

TEST(Camera, ProjectionFollowsTheScreenAspect) {
    CameraRig rig({500, 1000});  // portrait
    // At aspect 0.5 the view at depth 10 still reaches 10 up but only 5 sideways, so this point
    // lands exactly on the top-right corner. A projection that ignored the aspect would put it
    // elsewhere in x.
    glm::vec3 s = rig.camera->WorldToScreenPoint({5, 10, 10});
    EXPECT_NEAR(s.x, 500, 1e-2);
    EXPECT_NEAR(s.y, 1000, 1e-2);
    rig.world.Get<eng::Input>().SetScreenSize(
        {0, 0});  // a minimised window must not divide by zero
    glm::mat4 p = rig.camera->Projection();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(p[i][j]));
}

TEST(Camera, MainPrefersTheActiveTaggedCamera) {
    eng::World world;
    EXPECT_EQ(Camera::Main(), nullptr);
    // An untagged camera serves as the main one as long as no usable camera carries the tag.
    auto* first = world.CreateObject("First")->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), first);
    auto* taggedObject = world.CreateObject("Tagged");
    taggedObject->SetTag("MainCamera");
    auto* tagged = taggedObject->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), tagged);
    // The tagged camera can drop out in two ways, through its object being inactive or through the
    // component being disabled. Each is tried alone, with the object made active again in between,
    // so that neither hides a failure of the other.
    taggedObject->SetActive(false);
    EXPECT_EQ(Camera::Main(), first);
    taggedObject->SetActive(true);
    tagged->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), first);
}

TEST(Material, PropertyIdsAreStableAndDistinct) {
    int dissolve = Material::PropertyToID("DissolveAmount");
    int other = Material::PropertyToID("RenderTest_Glow");
    EXPECT_NE(dissolve, other);
    EXPECT_EQ(Material::PropertyToID("DissolveAmount"), dissolve);
    // The name is put together at run time, so its characters sit at another address than the
    // literal's: the lookup has to go by content.
    EXPECT_EQ(Material::PropertyToID(std::string("Dissolve") + "Amount"), dissolve);
    EXPECT_EQ(Material::PropertyName(dissolve), "DissolveAmount");
    EXPECT_EQ(Material::PropertyName(other), "RenderTest_Glow");
    // Ids that were never handed out, negative or far too large, give an empty name instead of
    // reading outside the table.
    EXPECT_EQ(Material::PropertyName(-1), "");
    EXPECT_EQ(Material::PropertyName(1 << 30), "");
    // Stable across worlds: the table is not part of a world.
    { eng::World another; }
    EXPECT_EQ(Material::PropertyToID("DissolveAmount"), dissolve);

    Material m;
    // A property that was not set gives the caller's fallback, or 0 when none is passed, as for
    // the other id below. Exact comparison is fine because 0.25 and 0.75 have exact float values.
    EXPECT_EQ(m.GetFloat(dissolve, 0.25f), 0.25f);
    m.SetFloat(dissolve, 0.75f);
    EXPECT_EQ(m.GetFloat(dissolve), 0.75f);
    EXPECT_EQ(m.GetFloat(other), 0.0f);
}

TEST(MeshRenderer, EachRendererHasItsOwnMaterial) {
    eng::RegisterRenderTypes();
    eng::World world;
    auto doc = eng::Json::parse(R"({"objects": [
        {"name": "A", "components": {"MeshRenderer": {"mesh": "Sphere", "castShadow": true,
                                       "material": {"shader": "dissolve", "color": "#ff000080"}}}},
        {"name": "B", "components": {"MeshRenderer": {"mesh": "Sphere",
                                       "material": {"shader": "dissolve", "color": "#ff000080"}}}}]})");
    auto built = eng::BuildSceneDocument(world, doc, "render_test.json");
    ASSERT_TRUE(built.Ok()) << built.problems.Report();
    auto renderers = built.ComponentsOfType<eng::MeshRenderer>();
    // An assertion that stops the test, because the lines below index both renderers.
    ASSERT_EQ(renderers.size(), 2u);
    EXPECT_EQ(renderers[0]->mesh, eng::Primitive::Sphere);
    EXPECT_TRUE(renderers[0]->castShadow);
    // B leaves castShadow out of its JSON, so this is the default value.
    EXPECT_FALSE(renderers[1]->castShadow);
    EXPECT_EQ(renderers[0]->material.shader, "dissolve");
    EXPECT_NEAR(renderers[0]->material.color.r, 1.0f, 1e-6);
    // The last two hex digits are the alpha: 0x80 is 128, and 128 / 255 is about 0.502. That is
    // below 1, which makes the material transparent.
    EXPECT_NEAR(renderers[0]->material.color.a, 128 / 255.0f, 1e-3);
    EXPECT_TRUE(renderers[0]->material.Transparent());

    int id = Material::PropertyToID("DissolveAmount");
    // Both materials came from the same JSON text, yet a value written through one renderer must
    // not appear in the other.
    renderers[0]->GetMaterial().SetFloat(id, 1);
    EXPECT_EQ(renderers[1]->GetMaterial().GetFloat(id), 0.0f);
}

TEST(MeshRenderer, BadMaterialDataIsReportedNotLoaded) {
    eng::RegisterRenderTypes();
    eng::World world;
    auto doc = eng::Json::parse(R"({"objects": [
        {"name": "A", "components": {"MeshRenderer": {"mesh": "Teapot", "material": {"color": "blue"}}}}]})");
    auto built = eng::BuildSceneDocument(world, doc, "bad.json");
    EXPECT_FALSE(built.Ok());
    // The report has to name both bad fields, so reading must go on after the first problem
    // instead of stopping there.
    std::string text = built.problems.Report();
    EXPECT_NE(text.find("mesh"), std::string::npos) << text;
    EXPECT_NE(text.find("color"), std::string::npos) << text;
}

// The count lives in the test, not in the backend, because the renderer takes ownership of the
// backend through a unique_ptr.
class CountingBackend : public eng::RenderBackend {
public:
    explicit CountingBackend(int* frames) : frames_(frames) {}
    void Render(eng::World&) override { ++*frames_; }

private:
    int* frames_;
};

TEST(Renderer, CallsItsBackendOncePerFrame) {
    eng::World world;
    auto& renderer = world.Get<eng::Renderer>();
    // A new renderer starts with the null backend, which counts its own frames. This pointer is
    // read only before SetBackend replaces the object it points to.
    auto* null = dynamic_cast<eng::NullRenderBackend*>(&renderer.Backend());
    ASSERT_NE(null, nullptr);
    world.Frame(1 / 60.f);
    world.Frame(1 / 60.f);
    EXPECT_EQ(null->frames, 2);
    int frames = 0;
    renderer.SetBackend(std::make_unique<CountingBackend>(&frames));
    world.Frame(1 / 60.f);
    EXPECT_EQ(frames, 1);
}

}  // namespace

namespace {

// Calls f(first index, corners, face normal scaled by twice the area) for each triangle
// of a mesh, but the slivers at a pole; an index past the vertices fails the test.
template <class F>
void ForEachFace(const eng::MeshData& m, const std::string& name, F f) {
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        // The check comes before the positions are read, and the walk ends at the first bad index,
        // since going on would read outside the vector.
        if (std::max({m.indices[i], m.indices[i + 1], m.indices[i + 2]}) >= m.positions.size()) {
            ADD_FAILURE() << name << ": triangle " << i / 3 << " indexes past the vertices";
            return;
        }
        glm::vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                  c = m.positions[m.indices[i + 2]];
        // The order of the three corners decides the side this vector points to, so a triangle
        // wound the wrong way gives the opposite direction.
        glm::vec3 face = glm::cross(b - a, c - a);
        if (glm::length(face) < 1e-9f) continue;  // the sliver at a pole
        f(i, a, b, c, face);
    }
}

TEST(Primitives, FillTheUnitCubeWithOutwardFacingTriangles) {
    using eng::Primitive;
    struct Case {
        Primitive mesh;
        glm::vec3 min, max;
    };
    // Plane has no thickness in y and Quad none in z; the others fill the cube from -0.5 to 0.5.
    const Case cases[] = {
        {Primitive::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {Primitive::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {Primitive::Cylinder, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {Primitive::Capsule, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {Primitive::Cone, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {Primitive::Plane, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}},
        {Primitive::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        const eng::MeshData& m = eng::PrimitiveMesh(c.mesh);
        // The name is looked up by the enum's number, so the names must stand in the order of the
        // enumerators.
        std::string name = eng::EnumNames<Primitive>::names[static_cast<int>(c.mesh)];
        ASSERT_FALSE(m.indices.empty()) << name;
        ASSERT_EQ(m.indices.size() % 3, 0u) << name;
        ASSERT_EQ(m.normals.size(), m.positions.size()) << name;
        ASSERT_EQ(m.uvs.size(), m.positions.size()) << name;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(m.boundsMin[axis], c.min[axis], 1e-3) << name << " axis " << axis;
            EXPECT_NEAR(m.boundsMax[axis], c.max[axis], 1e-3) << name << " axis " << axis;
        }
        for (const auto& n : m.normals) EXPECT_NEAR(glm::length(n), 1, 1e-4) << name;
        int wrong = 0, inward = 0;
        ForEachFace(m, name, [&](size_t i, glm::vec3 a, glm::vec3 b, glm::vec3 d, glm::vec3 face) {
            // The sum of the three corner normals is enough, as only the sign of the dot products
            // counts. On curved shapes the corners have different normals, and the sum stands for
            // the triangle as a whole.
            glm::vec3 n =
                m.normals[m.indices[i]] + m.normals[m.indices[i + 1]] + m.normals[m.indices[i + 2]];
            if (glm::dot(face, n) <= 0) ++wrong;
            // Every shape is convex: its normals point away from the centre.
            glm::vec3 centroid = (a + b + d) / 3.0f;
            // The small margin matters for Plane and Quad: they pass through the centre, so their
            // dot product is 0, give or take rounding.
            if (glm::dot(n, centroid) < -1e-4f) ++inward;
        });
        EXPECT_EQ(wrong, 0) << name << ": triangles wound against their normals";
        EXPECT_EQ(inward, 0) << name << ": normals pointing inwards";
    }
    // The quad faces -z, towards a camera that looks along +z; the plane faces up.
    EXPECT_EQ(eng::PrimitiveMesh(Primitive::Quad).normals[0], glm::vec3(0, 0, -1));
    EXPECT_EQ(eng::PrimitiveMesh(Primitive::Plane).normals[0], glm::vec3(0, 1, 0));
}

}  // namespace

namespace {

using eng::Primitive;
const Primitive ROUND[] = {Primitive::Sphere, Primitive::Cylinder, Primitive::Capsule,
                           Primitive::Cone};

// Whether a point lies on the surface of the true shape (not of one of its meshes).
bool OnSurface(Primitive p, glm::vec3 v) {
    const float eps = 1e-4f, r = std::hypot(v.x, v.z), y = std::fabs(v.y);
    auto near = [&](float a, float b) { return std::fabs(a - b) < eps; };
    switch (p) {
        case Primitive::Sphere:
            return near(glm::length(v), 0.5f);
        case Primitive::Cylinder:
            return (near(r, 0.5f) && y < 0.5f + eps) || (near(y, 0.5f) && r < 0.5f + eps);
        case Primitive::Capsule:
            if (y <= 0.25f) return near(r, 0.5f);
            return near(std::hypot(r / 0.5f, (y - 0.25f) / 0.25f), 1);
        case Primitive::Cone:
            return near(r, (0.5f - v.y) * 0.5f) || (near(v.y, -0.5f) && r < 0.5f + eps);
        default:
            return false;
    }
}

// The coarser meshes of the round primitives sample the same shape with fewer
// segments: a mesh whose vertices left the surface, or whose triangles turned inwards,
// would show as a dent or a hole on small objects only.
TEST(Primitives, CoarserRoundMeshesSampleTheSameShapeWithFewerSegments) {
    for (Primitive p : ROUND) {
        std::string name = eng::EnumNames<Primitive>::names[static_cast<int>(p)];
        // Starts at the largest value so that the finest level passes the strict comparison at the
        // end of the loop.
        size_t previousTriangles = SIZE_MAX;
        for (int d = 0; d < eng::DETAIL_LEVELS; ++d) {
            const eng::MeshData& m = eng::PrimitiveMesh(p, d);
            const std::string at = name + " detail " + std::to_string(d);
            ASSERT_EQ(m.indices.size() % 3, 0u) << at;
            ASSERT_EQ(m.normals.size(), m.positions.size()) << at;
            for (int axis = 0; axis < 3; ++axis) {
                // Coarse levels must fill the cube too, which takes rim vertices at, or very near,
                // both ends of the x and z axes.
                EXPECT_NEAR(m.boundsMin[axis], -0.5f, 1e-4) << at << " axis " << axis;
                EXPECT_NEAR(m.boundsMax[axis], 0.5f, 1e-4) << at << " axis " << axis;
            }
            int off = 0, outwardNormals = 0;
            std::set<int> rimAngles;  // around the widest ring, in thousandths of a radian
            for (size_t i = 0; i < m.positions.size(); ++i) {
                glm::vec3 v = m.positions[i];
                if (!OnSurface(p, v)) ++off;
                if (glm::dot(m.normals[i], v) > 0) ++outwardNormals;
                // Several vertices can share one place on the rim, for example where a side meets
                // a cap, so angles go into a set and each direction counts once.
                if (std::fabs(std::hypot(v.x, v.z) - 0.5f) < 1e-4f) {
                    float a = std::atan2(-v.z, v.x);
                    // Brings the angle into the range from 0 to two pi. Rounding noise just below
                    // 0 is left alone and rounds to 0; a full turn rounds to 6283, which the
                    // remainder turns into 0 as well, so the seam is not counted twice.
                    if (a < -1e-4f) a += 2 * glm::pi<float>();
                    rimAngles.insert(static_cast<int>(std::lround(a * 1000)) % 6283);
                }
            }
            EXPECT_EQ(off, 0) << at << ": vertices off the shape's surface";
            EXPECT_EQ(outwardNormals, static_cast<int>(m.positions.size())) << at;
            EXPECT_EQ(static_cast<int>(rimAngles.size()),
                      eng::ROUND_SEGMENTS[static_cast<size_t>(d)])
                << at;
            int inward = 0;
            ForEachFace(m, at, [&](size_t, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 face) {
                // Convex, around the origin: every face looks away from it.
                if (glm::dot(face, a + b + c) <= 0) ++inward;
            });
            EXPECT_EQ(inward, 0) << at << ": triangles facing inwards";
            EXPECT_LT(m.indices.size() / 3, previousTriangles) << at;
            previousTriangles = m.indices.size() / 3;
        }
    }
    // Other primitives have one mesh; a detail out of range is the nearest level.
    EXPECT_EQ(&eng::PrimitiveMesh(Primitive::Box, 2), &eng::PrimitiveMesh(Primitive::Box));
    // Addresses are compared, so the same mesh object must come back, not an equal copy.
    EXPECT_EQ(&eng::PrimitiveMesh(Primitive::Sphere, 99),
              &eng::PrimitiveMesh(Primitive::Sphere, eng::DETAIL_LEVELS - 1));
    EXPECT_EQ(&eng::PrimitiveMesh(Primitive::Sphere, -3), &eng::PrimitiveMesh(Primitive::Sphere));
}

// How far a mesh's widest ring strays inside the true circle, in pixels, for a circle of
// this radius on screen: read from the mesh itself.
float OutlineErrorPixels(int detail, float radiusPixels) {
    const eng::MeshData& m = eng::PrimitiveMesh(Primitive::Cylinder, detail);
    std::vector<glm::vec2> rim;
    for (const auto& v : m.positions)
        if (std::fabs(v.y + 0.5f) < 1e-4f && std::hypot(v.x, v.z) > 0.49f)
            rim.push_back({v.x, v.z});  // the bottom cap's edge, once around
    float worst = 0;
    // Relies on the rim vertices being stored in order around the circle: a pair that were not
    // neighbours would have its middle far inside and inflate the result.
    for (size_t i = 0; i + 1 < rim.size(); ++i)
        worst = std::max(worst, 0.5f - glm::length((rim[i] + rim[i + 1]) * 0.5f));
    return worst / 0.5f * radiusPixels;
}

TEST(Primitives, DetailForRadiusIsTheCoarsestOutlineWithinHalfAPixel) {
    const float radii[] = {0, 0.5f, 2, 5, 6.6f, 7, 10, 14, 15, 20, 26, 27, 40, 58, 60, 1e6f};
    const int last = eng::DETAIL_LEVELS - 1;
    for (float r : radii) {
        const int d = eng::DetailForRadius(r);
        ASSERT_GE(d, 0) << r;
        ASSERT_LE(d, last) << r;
        // The finest level is exempt, since a huge circle may exceed the limit with nothing finer
        // to choose; the coarsest is exempt below because it has no next level.
        if (d > 0) {
            EXPECT_LE(OutlineErrorPixels(d, r), eng::MAX_OUTLINE_ERROR_PIXELS) << r;
        }
        if (d < last) {  // the next coarser level would show
            EXPECT_GT(OutlineErrorPixels(d + 1, r), eng::MAX_OUTLINE_ERROR_PIXELS) << r;
        }
    }
    EXPECT_EQ(eng::DetailForRadius(0), last);
    EXPECT_EQ(eng::DetailForRadius(1e6f), 0);
    // A size that could not be worked out (a broken transform) gets the full mesh.
    EXPECT_EQ(eng::DetailForRadius(std::nanf("")), 0);
    EXPECT_EQ(eng::DetailForRadius(INFINITY), 0);
}

}  // namespace
