#include "engine/render/gl/gl_backend.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/log/log.hpp"
#include "engine/particles/particles.hpp"
#include "engine/render/gl/frame.hpp"
#include "engine/render/gl/shader.hpp"
#include "engine/render/primitives.hpp"

namespace eng::gl {

namespace {

const char* PROGRAM_NAMES[] = {"lit", "dissolve", "unlit", "sky", "particles", "shadow", "ui"};

glm::vec3 Rgb(const glm::vec4& c) { return glm::vec3(c); }

// The six planes of a view-projection, normalised, pointing inwards.
std::array<glm::vec4, 6> FrustumPlanes(const glm::mat4& vp) {
    glm::mat4 t = glm::transpose(vp);
    std::array<glm::vec4, 6> p = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                                  t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (auto& plane : p) plane /= std::max(glm::length(glm::vec3(plane)), 1e-6f);
    return p;
}

// The most a linear map with these columns lengthens any vector: exact when the columns
// are at right angles (a rotation and a scale), else an upper bound (under a shear).
float LargestStretch(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const float aa = glm::dot(a, a), bb = glm::dot(b, b), cc = glm::dot(c, c);
    const float slack = 1e-4f * (aa + bb + cc);
    if (std::fabs(glm::dot(a, b)) <= slack && std::fabs(glm::dot(a, c)) <= slack &&
        std::fabs(glm::dot(b, c)) <= slack)
        return std::sqrt(std::max({aa, bb, cc}));
    return std::sqrt(aa + bb + cc);
}

bool SphereVisible(const std::array<glm::vec4, 6>& planes, glm::vec3 c, float r) {
    for (const auto& p : planes)
        if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
}

}  // namespace

GlRenderBackend::GlRenderBackend(const std::string& fontPath)
    : GlRenderBackend(fontPath, StepByStep{}) {
    for (int step = 0; step <= PRIMITIVE_COUNT + 2; ++step) ContinueBuilding();
    FinishPrograms(true);
}

GlRenderBackend::GlRenderBackend(const std::string& fontPath, StepByStep)
    : fontPath_(fontPath), frames_{std::make_unique<Frame>(), std::make_unique<Frame>()} {
    dissolveId_ = Material::PropertyToID("DissolveAmount");
}

GlRenderBackend::~GlRenderBackend() {
    EndWarmUp();
    for (auto& p : pending_) DropProgram(p);
    for (GLuint p : programs_)
        if (p) glDeleteProgram(p);
    for (auto& m : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    GLuint buffers[] = {instanceBuffer_, spriteBuffer_, cornerBuffer_, uiBuffer_};
    glDeleteBuffers(4, buffers);
    GLuint vaos[] = {spriteVao_, uiVao_, skyVao_};
    glDeleteVertexArrays(3, vaos);
    glDeleteTextures(1, &atlasTexture_);
}

bool GlRenderBackend::ContinueBuilding() {
    // The programs go to the driver first, so that it compiles them while the meshes
    // and the font are made here.
    const int step = buildStep_;
    if (step == 0) {
        StartPrograms();
    } else if (step <= PRIMITIVE_COUNT) {
        BuildMeshes(static_cast<Primitive>(step - 1));
    } else if (step == PRIMITIVE_COUNT + 1) {
        BuildSharedBuffers();
    } else if (step == PRIMITIVE_COUNT + 2) {
        BuildAtlas(fontPath_);
    } else {
        if (pending_.empty()) return true;
        // A driver that never says it is done is waited for, after a while.
        return FinishPrograms(++buildStep_ > PRIMITIVE_COUNT + 2 + MAX_POLLS);
    }
    ++buildStep_;
    return false;
}

void GlRenderBackend::StartPrograms() {
    pending_.reserve(PROGRAM_COUNT);
    for (int i = 0; i < PROGRAM_COUNT; ++i)
        pending_.push_back(StartProgram(BuiltinShader(PROGRAM_NAMES[i])));
}

bool GlRenderBackend::FinishPrograms(bool wait) {
    if (pending_.empty()) return true;
    try {
        // Step by step, one program a call: checking a link is a round trip to the driver
        // (a few milliseconds each in a browser), and the seven of them in one go add up.
        // A finished program's pending entry is spent (no program left in it).
        for (size_t i = 0; i < pending_.size(); ++i) {
            if (!pending_[i].program) continue;
            if (!wait && !ProgramDone(pending_[i])) return false;
            programs_[i] = FinishProgram(pending_[i]);
            if (!wait) break;
        }
    } catch (...) {
        for (auto& p : pending_) DropProgram(p);
        pending_.clear();
        for (GLuint p : programs_)
            if (p) glDeleteProgram(p);
        programs_.fill(0);
        throw;
    }
    if (std::any_of(pending_.begin(), pending_.end(), [](const auto& p) { return p.program; }))
        return false;
    pending_.clear();
    return true;
}

GLint GlRenderBackend::Uniform(Program p, const char* name) const {
    auto& known = uniforms_[static_cast<size_t>(p)];
    for (const auto& u : known)
        if (std::strcmp(u.name, name) == 0) return u.location;
    const GLint location = glGetUniformLocation(programs_[static_cast<size_t>(p)], name);
    known.push_back({name, location});
    return location;
}

void GlRenderBackend::BuildMeshes(Primitive p) {
    for (int detail = 0; detail < (IsRound(p) ? DETAIL_LEVELS : 1); ++detail) {
        const MeshData& data = PrimitiveMesh(p, detail);
        std::vector<float> interleaved;
        interleaved.reserve(data.positions.size() * 8);
        for (size_t v = 0; v < data.positions.size(); ++v) {
            const auto &pos = data.positions[v], &n = data.normals[v];
            const auto& uv = data.uvs[v];
            interleaved.insert(interleaved.end(), {pos.x, pos.y, pos.z, n.x, n.y, n.z, uv.x, uv.y});
        }
        Mesh& m = meshes_[static_cast<size_t>(static_cast<int>(p) * DETAIL_LEVELS + detail)];
        m.indexCount = static_cast<GLsizei>(data.indices.size());
        m.vertexCount = static_cast<GLsizei>(data.positions.size());
        m.center = (data.boundsMin + data.boundsMax) * 0.5f;
        m.radius = glm::length(data.boundsMax - data.boundsMin) * 0.5f;
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                     interleaved.data(), GL_STATIC_DRAW);
        const GLsizei stride = 8 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(6 * sizeof(float)));
        glGenBuffers(1, &m.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        for (GLuint loc = 3; loc <= 9; ++loc) {
            glEnableVertexAttribArray(loc);
            glVertexAttribDivisor(loc, 1);
        }
    }
}

void GlRenderBackend::BuildSharedBuffers() {
    glGenBuffers(1, &instanceBuffer_);
    // One unit quad serves particles and shadows.
    const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glGenVertexArrays(1, &spriteVao_);
    glBindVertexArray(spriteVao_);
    glGenBuffers(1, &cornerBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, cornerBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &spriteBuffer_);
    for (GLuint loc = 1; loc <= 2; ++loc) {
        glEnableVertexAttribArray(loc);
        glVertexAttribDivisor(loc, 1);
    }

    glGenVertexArrays(1, &uiVao_);
    glBindVertexArray(uiVao_);
    glGenBuffers(1, &uiBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, uiBuffer_);
    const GLsizei uiStride = sizeof(UiVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, uiStride,
                          reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, uiStride,
                          reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, uiStride,
                          reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, uiStride,
                          reinterpret_cast<void*>(offsetof(UiVertex, edge)));

    glGenVertexArrays(1, &skyVao_);  // the sky's vertices come from gl_VertexID
    glBindVertexArray(0);
}

void GlRenderBackend::BuildAtlas(const std::string& fontPath) {
    atlas_.Build(fontPath);
    glGenTextures(1, &atlasTexture_);
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_.Width(), atlas_.Height(), 0, GL_RED,
                 GL_UNSIGNED_BYTE, atlas_.Pixels().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// --- one frame ------------------------------------------------------------------------

void GlRenderBackend::Render(World& world) {
    Collect(world);
    Publish();
    Draw();
}

void GlRenderBackend::Collect(World& world) {
    Frame& f = *frames_[collecting_];
    f.Clear();
    f.viewport = viewport_;
    Camera* camera = Camera::Main();
    f.hasCamera = camera != nullptr;
    if (camera) {
        const Transform& t = camera->GetTransform();
        f.view = camera->View();
        // The viewport, not the input's idea of the screen, decides the picture's shape.
        glm::vec2 size(f.viewport);
        f.projection =
            glm::perspective(glm::radians(glm::clamp(camera->fieldOfView, 1.0f, 179.0f)),
                             size.x / size.y, std::max(camera->nearClip, 1e-4f),
                             std::max(camera->farClip, camera->nearClip * 1.001f + 1e-3f));
        f.viewProjection = f.projection * f.view;
        f.cameraPosition = t.Position();
        f.cameraForward = t.Forward();
        f.cameraRight = t.Right();
        f.cameraUp = t.Up();
        f.nearClip = camera->nearClip;
        f.fogColor = Rgb(camera->fogColor);
        f.fog = {camera->fogStart, camera->fogEnd};
        f.skyTop = Rgb(camera->skyTop);
        f.skyBottom = Rgb(camera->skyBottom);
        f.planes = FrustumPlanes(f.viewProjection);
        f.clearColor = glm::vec4(f.skyBottom, 1);

        // The first enabled light of an active object, in object order.
        Light* light = nullptr;
        for (Light* l : world.Listed<Light>())
            if (l->Owner().ActiveInHierarchy() && l->Enabled()) {
                light = l;
                break;
            }
        if (light) {
            f.lightDirection = light->GetTransform().Forward();
            f.lightColor = Rgb(light->color) * light->intensity;
            f.ambient = Rgb(light->ambient);
        } else {
            f.lightDirection = glm::normalize(glm::vec3(0.3f, -1, 0.5f));
            f.lightColor = glm::vec3(1);
            f.ambient = glm::vec3(0.5f);
        }
        CollectScene(world, f);
        CollectParticles(world, f);
    } else {
        f.clearColor = glm::vec4(0.08f, 0.08f, 0.1f, 1);
    }
    CollectUi(world, f);
}

void GlRenderBackend::Draw() {
    for (int part = 0; part < DRAW_PARTS; ++part) DrawPart(part);
}

void GlRenderBackend::DrawPart(int part) {
    Frame& f = *frames_[drawing_];
    if (part == 0) {
        drawCalls_ = 0;
        vertices_ = 0;
        spriteStream_.used = 0;
        drawnViewport_ = f.viewport;
        glViewport(0, 0, f.viewport.x, f.viewport.y);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(f.clearColor.r, f.clearColor.g, f.clearColor.b, f.clearColor.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!f.hasCamera) return;
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        instanceStream_.used = 0;
        Stream(instanceStream_, f.instances.data(), f.instances.size() * sizeof(Instance));
        DrawBatches(f);
    } else if (part == DRAW_PARTS - 1) {
        DrawUi(f);
        glBindVertexArray(0);
    } else if (f.hasCamera) {
        if (part == 1) DrawShadows(f);
        if (part == 2) DrawSky(f);
        if (part == 3) DrawTransparent(f);
        if (part == 4) DrawParticles(f);
    }
}

// One renderer of the world's list, placed by `model` (its world matrix).
void GlRenderBackend::CollectRenderer(const MeshRenderer& r, const glm::mat4& model, Frame& f) {
    const SceneObject* object = &r.Owner();
    if (!object->ActiveInHierarchy() || object->DestroyRequested() || !r.Enabled()) return;
    const Material& mat = r.material;
    const auto primitive =
        static_cast<Primitive>(std::clamp(static_cast<int>(r.mesh), 0, PRIMITIVE_COUNT - 1));
    const Mesh& mesh = meshes_[static_cast<size_t>(static_cast<int>(primitive) * DETAIL_LEVELS)];
    float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                            glm::length(glm::vec3(model[2]))});
    glm::vec3 centre = glm::vec3(model * glm::vec4(mesh.center, 1));
    const ShaderKind shader = mat.shader.Kind();
    bool dissolve = shader == ShaderKind::Dissolve;
    if (shader == ShaderKind::Unknown && warnedShaders_.insert(mat.shader.Name()).second)
        Log::Warning(object->Name() + " (MeshRenderer): no shader \"" + mat.shader.Name() +
                     "\" (lit, dissolve, unlit, transparent); drawn lit");
    float amount = dissolve ? mat.GetFloat(dissolveId_) : 0;
    if (dissolve && amount >= 1) return;  // gone
    bool transparent = mat.Transparent();
    const bool caster = r.castShadow && !transparent;
    const bool flat =
        !transparent && (primitive == Primitive::Plane || primitive == Primitive::Box);
    if (caster || flat) {
        const MeshData& data = PrimitiveMesh(primitive);
        Frame::Box b;
        WorldBounds(model, data.boundsMin, data.boundsMax, b.min, b.max);
        if (caster) f.casters.push_back(b);
        const glm::vec3 e = b.max - b.min;
        if (flat && e.y < 0.35f * std::min(e.x, e.z)) f.floors.push_back(b);
    }
    if (!SphereVisible(f.planes, centre, mesh.radius * scale)) return;

    Frame::Item item;
    item.depth = glm::dot(centre - f.cameraPosition, f.cameraForward);
    item.mesh = MeshSlot(primitive, model, centre, mesh.radius * scale, f);
    for (int c = 0; c < 4; ++c) item.instance.model[c] = model[c];
    item.instance.color = mat.color;
    item.instance.emission = mat.emission;
    item.instance.params = glm::vec4(amount, 0, 0, 0);
    if (transparent) {
        f.transparent.push_back(item);
    } else {
        int program = (dissolve && amount > 0) ? 2 : (shader == ShaderKind::Unlit ? 1 : 0);
        f.opaque[static_cast<size_t>(program)][static_cast<size_t>(item.mesh)].push_back(item);
    }
}

void GlRenderBackend::CollectScene(World& world, Frame& f) {
    CollectListed(world, f);
    CollectShadows(f);

    auto& instances = f.instances;
    const Program opaquePrograms[] = {LIT, UNLIT, DISSOLVE};
    for (size_t p = 0; p < 3; ++p)
        for (int m = 0; m < MESH_COUNT; ++m) {
            auto& list = f.opaque[p][static_cast<size_t>(m)];
            if (list.empty()) continue;
            // Near first: the depth test then rejects hidden pixels before shading them.
            std::sort(list.begin(), list.end(),
                      [](const Frame::Item& a, const Frame::Item& b) { return a.depth < b.depth; });
            f.opaqueDraws.push_back({opaquePrograms[p], m, instances.size(), list.size()});
            for (const auto& item : list) instances.push_back(item.instance);
        }
    std::stable_sort(f.transparent.begin(), f.transparent.end(),
                     [](const Frame::Item& a, const Frame::Item& b) { return a.depth > b.depth; });
    for (const auto& item : f.transparent) {
        // Neighbours in the sorted order that share a mesh go in one call; order is kept.
        if (!f.transparentDraws.empty() && f.transparentDraws.back().mesh == item.mesh)
            ++f.transparentDraws.back().count;
        else
            f.transparentDraws.push_back({UNLIT, item.mesh, instances.size(), 1});
        instances.push_back(item.instance);
    }
}

int GlRenderBackend::MeshSlot(Primitive p, const glm::mat4& model, glm::vec3 centre,
                              float boundRadius, const Frame& f) const {
    const int first = static_cast<int>(p) * DETAIL_LEVELS;
    if (!IsRound(p)) return first;
    // How far the round outline reaches from the primitive's axis, in world units: a
    // sphere curves both ways, a capsule's ends are half as tall as they are wide, a
    // cylinder or a cone is round only about its axis.
    const glm::vec3 x(model[0]), y(model[1]), z(model[2]);
    const glm::vec3 along = p == Primitive::Sphere    ? y
                            : p == Primitive::Capsule ? 0.5f * y
                                                      : glm::vec3(0);
    const float reach = 0.5f * LargestStretch(x, along, z);
    const glm::vec3 toCentre = centre - f.cameraPosition;
    const float depth = glm::dot(toCentre, f.cameraForward);
    const float nearest = depth - boundRadius;
    if (!(nearest > f.nearClip)) return first;  // reaches the camera's plane: no saving to be had
    // Pixels per world unit at the object's nearest depth, and more away from the
    // middle of the view, where the perspective stretches what it shows.
    const float lateral =
        std::sqrt(std::max(glm::dot(toCentre, toCentre) - depth * depth, 0.0f)) + boundRadius;
    const float offAxis = std::sqrt(1 + (lateral * lateral) / (nearest * nearest));
    const float pixelsPerUnit =
        f.projection[1][1] * 0.5f * static_cast<float>(f.viewport.y) * offAxis / nearest;
    return first + DetailForRadius(reach * pixelsPerUnit);
}

// Writes data into the bound array buffer after what this frame already wrote there,
// and returns where. The buffer's storage is made anew only when a frame outgrows it
// (to twice what it needs), so a steady scene writes into the same storage every frame:
// storage made anew each frame is an allocation and, under a software driver, fresh
// pages to fault in. Each draw of a frame has its own region, so no write touches data
// an earlier draw of the frame still reads.
size_t GlRenderBackend::Stream(StreamBuffer& b, const void* data, size_t bytes) {
    if (bytes == 0) return b.used;
    if (b.used + bytes > b.capacity) {
        // Orphaned: draws already made keep the old storage.
        b.capacity = std::max<size_t>((b.used + bytes) * 2, 16 * 1024);
        b.used = 0;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.capacity), nullptr, GL_STREAM_DRAW);
    }
    const size_t at = b.used;
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                    data);
    b.used += bytes;
    return at;
}

// The floors are listed by slices of the track along z, each in every slice its z range
// touches, so that a caster looks only at the floors of its own slice: the pairing grows
// with what is near, not with the length of the track or of its longest floor.
void GlRenderBackend::CollectShadows(Frame& f) {
    // A floor without finite bounds (a broken transform) holds nothing.
    auto& floors = f.floors;
    floors.erase(
        std::remove_if(floors.begin(), floors.end(),
                       [](const Frame::Box& b) { return !Finite(b.min) || !Finite(b.max); }),
        floors.end());
    if (floors.empty() || f.casters.empty()) return;
    float lo = floors[0].min.z, hi = floors[0].max.z;
    for (const auto& fl : floors) {
        lo = std::min(lo, fl.min.z);
        hi = std::max(hi, fl.max.z);
    }
    constexpr float SLICE = 16;  // metres of track
    constexpr int MAX_SLICES = 1024;
    const int slices =
        static_cast<int>(std::clamp(std::ceil((hi - lo) / SLICE), 1.0f, float(MAX_SLICES)));
    float width = (hi - lo) / static_cast<float>(slices);
    if (!(width > 0)) width = 1;
    // Monotonic in z, so a floor's slices run from its start's to its end's.
    auto sliceOf = [&](float z) {
        const float at = (z - lo) / width;
        if (!(at > 0)) return 0;  // NaN too, from an infinite span
        return at >= static_cast<float>(slices - 1) ? slices - 1 : static_cast<int>(at);
    };
    auto& start = f.sliceStart;
    start.assign(static_cast<size_t>(slices) + 1, 0);
    for (const auto& fl : floors)
        for (int s = sliceOf(fl.min.z), e = sliceOf(fl.max.z); s <= e; ++s)
            ++start[static_cast<size_t>(s) + 1];
    for (size_t s = 0; s < static_cast<size_t>(slices); ++s) start[s + 1] += start[s];
    auto& next = f.sliceFill;
    next.assign(start.begin(), start.end() - 1);
    f.sliceFloors.resize(start.back());
    for (size_t i = 0; i < floors.size(); ++i)
        for (int s = sliceOf(floors[i].min.z), e = sliceOf(floors[i].max.z); s <= e; ++s)
            f.sliceFloors[next[static_cast<size_t>(s)]++] = i;
    for (const auto& c : f.casters) {
        glm::vec3 centre = (c.min + c.max) * 0.5f;
        if (!Finite(c.min) || !Finite(c.max)) continue;
        const auto slice = static_cast<size_t>(sliceOf(centre.z));
        // The highest floor under the caster that its bottom is not below.
        const Frame::Box* floor = nullptr;
        for (size_t at = start[slice]; at < start[slice + 1]; ++at) {
            const Frame::Box& fl = floors[f.sliceFloors[at]];
            if (centre.x < fl.min.x || centre.x > fl.max.x || centre.z < fl.min.z ||
                centre.z > fl.max.z)
                continue;
            if (fl.max.y > c.min.y + 0.05f) continue;
            if (!floor || fl.max.y > floor->max.y) floor = &fl;
        }
        if (!floor) continue;
        float height = c.min.y - floor->max.y;
        float alpha = 0.4f * std::clamp(1.0f - height / 3.0f, 0.0f, 1.0f);
        if (alpha <= 0.01f) continue;
        // A little wider than the footprint, so the blob shows around the caster's base.
        glm::vec2 radii =
            glm::max(glm::vec2(c.max.x - c.min.x, c.max.z - c.min.z) * 0.75f, glm::vec2(0.15f));
        f.shadows.push_back(
            {glm::vec4(centre.x, floor->max.y + 0.02f, centre.z, alpha), glm::vec4(radii, 0, 0)});
    }
}

void GlRenderBackend::SetSceneUniforms(Program p, const Frame& f) {
    glUseProgram(programs_[p]);
    glUniformMatrix4fv(Uniform(p, "uViewProj"), 1, GL_FALSE, &f.viewProjection[0][0]);
    glUniform3fv(Uniform(p, "uCameraPos"), 1, &f.cameraPosition[0]);
    glUniform3fv(Uniform(p, "uFogColor"), 1, &f.fogColor[0]);
    glUniform2fv(Uniform(p, "uFog"), 1, &f.fog[0]);
    glUniform3fv(Uniform(p, "uLightDir"), 1, &f.lightDirection[0]);
    glUniform3fv(Uniform(p, "uLightColor"), 1, &f.lightColor[0]);
    glUniform3fv(Uniform(p, "uAmbient"), 1, &f.ambient[0]);
}

void GlRenderBackend::DrawInstanced(int mesh, size_t first, size_t count) {
    const Mesh& m = meshes_[static_cast<size_t>(mesh)];
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const size_t base = first * sizeof(Instance);
    for (GLuint i = 0; i < 7; ++i)
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + i * sizeof(glm::vec4)));
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(count));
    ++drawCalls_;
    vertices_ += static_cast<int64_t>(m.vertexCount) * static_cast<int64_t>(count);
}

void GlRenderBackend::DrawBatches(Frame& f) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The view mirrors z (objects look along +z, the projection along -z), which turns
    // outward-facing counter-clockwise triangles clockwise on screen.
    glFrontFace(GL_CW);
    Program current = PROGRAM_COUNT;
    for (const auto& d : f.opaqueDraws) {
        if (d.program != current) {
            SetSceneUniforms(d.program, f);
            current = d.program;
        }
        DrawInstanced(d.mesh, d.first, d.count);
    }
}

void GlRenderBackend::DrawShadows(Frame& f) {
    if (f.shadows.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    DrawSprites(SHADOW, f.shadows, f);
    glDepthMask(GL_TRUE);
}

void GlRenderBackend::DrawSky(Frame& f) {
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);  // only where nothing was drawn (depth still at the far plane)
    glUseProgram(programs_[SKY]);
    glm::mat4 inv = glm::inverse(f.viewProjection);
    glUniformMatrix4fv(Uniform(SKY, "uInvViewProj"), 1, GL_FALSE, &inv[0][0]);
    glUniform3fv(Uniform(SKY, "uCameraPos"), 1, &f.cameraPosition[0]);
    glUniform3fv(Uniform(SKY, "uTop"), 1, &f.skyTop[0]);
    glUniform3fv(Uniform(SKY, "uBottom"), 1, &f.skyBottom[0]);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls_;
    vertices_ += 3;
    glDepthMask(GL_TRUE);
}

void GlRenderBackend::DrawTransparent(Frame& f) {
    if (f.transparentDraws.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);  // zones and gates are seen from inside too
    SetSceneUniforms(UNLIT, f);
    for (const auto& d : f.transparentDraws) DrawInstanced(d.mesh, d.first, d.count);
    glDepthMask(GL_TRUE);
}

void GlRenderBackend::DrawSprites(Program p, std::vector<Sprite>& sprites, Frame& f) {
    if (sprites.empty()) return;
    glUseProgram(programs_[p]);
    glUniformMatrix4fv(Uniform(p, "uViewProj"), 1, GL_FALSE, &f.viewProjection[0][0]);
    glUniform3fv(Uniform(p, "uRight"), 1, &f.cameraRight[0]);
    glUniform3fv(Uniform(p, "uUp"), 1, &f.cameraUp[0]);
    glBindVertexArray(spriteVao_);
    glBindBuffer(GL_ARRAY_BUFFER, spriteBuffer_);
    // The shadows and both kinds of particles share the buffer, one region each.
    const size_t at = Stream(spriteStream_, sprites.data(), sprites.size() * sizeof(Sprite));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Sprite),
                          reinterpret_cast<void*>(at + offsetof(Sprite, a)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Sprite),
                          reinterpret_cast<void*>(at + offsetof(Sprite, b)));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(sprites.size()));
    ++drawCalls_;
    vertices_ += 4 * static_cast<int64_t>(sprites.size());
}

void GlRenderBackend::CollectParticles(World& world, Frame& f) {
    std::vector<std::pair<float, Sprite>>& sorted = sortedParticles_;
    sorted.clear();
    for (ParticleSystem* ps : world.Listed<ParticleSystem>()) {
        if (!ps->Owner().ActiveInHierarchy() || !ps->Enabled()) continue;
        for (const Particle& p : ps->Particles()) {
            Sprite s{glm::vec4(p.position, p.size), p.color};
            if (ps->additive)
                f.additiveParticles.push_back(s);
            else
                sorted.push_back({glm::dot(p.position - f.cameraPosition, f.cameraForward), s});
        }
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& s : sorted) f.alphaParticles.push_back(s.second);
}

void GlRenderBackend::DrawParticles(Frame& f) {
    if (f.additiveParticles.empty() && f.alphaParticles.empty()) return;
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawSprites(PARTICLES, f.alphaParticles, f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    DrawSprites(PARTICLES, f.additiveParticles, f);
    glDepthMask(GL_TRUE);
}

std::vector<uint8_t> GlRenderBackend::ReadPixels() const {
    const glm::ivec2 size = drawnViewport_;
    const size_t w = static_cast<size_t>(size.x), h = static_cast<size_t>(size.y);
    std::vector<uint8_t> raw(w * h * 4), out(w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    for (size_t y = 0; y < h; ++y) {  // GL's first row is the bottom one
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * w * 4), w * 4,
                    out.begin() + static_cast<std::ptrdiff_t>(y * w * 4));
    }
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

}  // namespace eng::gl
