// The render data model: what there is to draw, independent of how it is drawn.
// MeshRenderer (a procedural primitive with a material instance of its own), Camera
// (projection and world-to-screen), Light (one directional light and the ambient).
// The GLES 3 backend draws it; the null backend, used headless, accepts all of it.
#pragma once
#include <array>
#include <glm/glm.hpp>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/loop/world.hpp"

namespace eng {

// Procedural meshes; each fills the unit cube around its origin (see primitives.hpp).
enum class Primitive { Box, Sphere, Cylinder, Capsule, Cone, Plane, Quad };

// Shader names: "lit" (default), "dissolve" (reads "DissolveAmount": 0 whole, 1 gone),
// "unlit", "transparent" (unlit with alpha, drawn after the opaque ones, back to front).
enum class ShaderKind { Lit, Dissolve, Unlit, Transparent, Unknown };

// A material's shader name. The name is looked up when it is set (from a file or by
// code), so drawing compares a small number, not strings; an unknown name is kept as it
// is (the renderer reports it once and draws lit).
class ShaderName {
public:
    ShaderName() = default;
    ShaderName(const char* name) : ShaderName(std::string(name)) {}
    ShaderName(std::string name) : name_(std::move(name)), kind_(KindOf(name_)) {}

    const std::string& Name() const { return name_; }
    ShaderKind Kind() const { return kind_; }
    bool operator==(std::string_view name) const { return name_ == name; }
    friend std::ostream& operator<<(std::ostream& out, const ShaderName& s) {
        return out << s.name_;
    }
    static ShaderKind KindOf(std::string_view name);

private:
    std::string name_ = "lit";
    ShaderKind kind_ = ShaderKind::Lit;
};

template <>
struct Codec<ShaderName> {
    static void Read(const Json& j, ShaderName& out, BuildContext& ctx, const std::string& path) {
        std::string name = out.Name();
        Codec<std::string>::Read(j, name, ctx, path);
        out = ShaderName(std::move(name));
    }
};

struct Material {
    ShaderName shader;
    glm::vec4 color{1, 1, 1, 1};
    glm::vec4 emission{0, 0, 0, 0};
    // Few properties per material (a dissolve amount): kept in place, so that setting
    // one for the first time (a form's first dissolve) allocates nothing; more than
    // fit spill into a vector.
    struct FloatProperty {
        int id;
        float value;
    };
    std::array<FloatProperty, 4> floats{};
    size_t floatCount = 0;
    std::vector<FloatProperty> moreFloats;

    // Property names become small integers once, so nothing is looked up per frame.
    static int PropertyToID(const std::string& name);
    static const std::string& PropertyName(int id);
    template <class M>  // Material or const Material
    static auto* FindFloat(M& m, int id) {
        for (size_t i = 0; i < m.floatCount; ++i)
            if (m.floats[i].id == id) return &m.floats[i];
        for (auto& p : m.moreFloats)
            if (p.id == id) return &p;
        return static_cast<decltype(&m.floats[0])>(nullptr);
    }
    void SetFloat(int id, float value) {
        if (FloatProperty* p = FindFloat(*this, id)) {
            p->value = value;
        } else if (floatCount < floats.size()) {
            floats[floatCount++] = {id, value};
        } else {
            moreFloats.push_back({id, value});
        }
    }
    float GetFloat(int id, float def = 0) const {
        const FloatProperty* p = FindFloat(*this, id);
        return p ? p->value : def;
    }
    bool Transparent() const {
        return shader.Kind() == ShaderKind::Transparent || color.a < 0.999f;
    }
    static void Reflect(TypeBuilder<Material>& t) {
        t.Field("shader", &Material::shader)
            .Field("color", &Material::color)
            .Field("emission", &Material::emission);
    }
};

class MeshRenderer : public Component {
public:
    Primitive mesh = Primitive::Box;
    // The material of this renderer alone (never shared between renderers).
    Material material;
    bool castShadow = false;  // a blob shadow on the ground under it

    Material& GetMaterial() { return material; }
    static void Reflect(TypeBuilder<MeshRenderer>& t) {
        t.Field("mesh", &MeshRenderer::mesh)
            .Field("material", &MeshRenderer::material)
            .Field("castShadow", &MeshRenderer::castShadow);
    }
};

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.1f;
    float farClip = 500;
    glm::vec4 skyTop{0.45f, 0.7f, 1.0f, 1};
    glm::vec4 skyBottom{0.95f, 0.85f, 0.75f, 1};
    glm::vec4 fogColor{0.95f, 0.85f, 0.75f, 1};
    float fogStart = 40, fogEnd = 160;

    // The active camera tagged "MainCamera" (the first camera found otherwise).
    static Camera* Main();
    glm::mat4 View() const;
    glm::mat4 Projection() const;  // aspect of the current screen size
    // Screen pixels (origin bottom-left), z = distance in front of the camera.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec2 ScreenSize() const;

    static void Reflect(TypeBuilder<Camera>& t) {
        t.Field("fieldOfView", &Camera::fieldOfView)
            .Field("nearClip", &Camera::nearClip)
            .Field("farClip", &Camera::farClip);
        t.Field("skyTop", &Camera::skyTop)
            .Field("skyBottom", &Camera::skyBottom)
            .Field("fogColor", &Camera::fogColor);
        t.Field("fogStart", &Camera::fogStart).Field("fogEnd", &Camera::fogEnd);
    }
};

// Directional: it shines along its object's forward axis.
class Light : public Component {
public:
    glm::vec4 color{1, 0.97f, 0.9f, 1};
    float intensity = 1;
    glm::vec4 ambient{0.45f, 0.45f, 0.5f, 1};
    static void Reflect(TypeBuilder<Light>& t) {
        t.Field("color", &Light::color)
            .Field("intensity", &Light::intensity)
            .Field("ambient", &Light::ambient);
    }
};

// Where frames go. The headless world uses the null backend.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void Render(World& world) = 0;
    virtual int DrawCalls() const { return 0; }
};

class NullRenderBackend : public RenderBackend {
public:
    void Render(World&) override { ++frames; }
    int frames = 0;
};

// Holds the backend and calls it in phase Render.
class Renderer : public Service {
public:
    explicit Renderer(World& world);
    ~Renderer() override;
    void SetBackend(std::unique_ptr<RenderBackend> backend) { backend_ = std::move(backend); }
    RenderBackend& Backend() { return *backend_; }

private:
    World& world_;
    std::unique_ptr<RenderBackend> backend_;
    int hook_ = 0;
};

void RegisterRenderTypes();

}  // namespace eng

ENG_ENUM_NAMES(eng::Primitive, "Box", "Sphere", "Cylinder", "Capsule", "Cone", "Plane", "Quad");
