// The GLES 3 backend: draws the render data model of a world. Meshes are instanced by
// primitive and program (a level is a few dozen draw calls), transparent objects are
// sorted back to front, particles are camera-facing billboards, blob shadows lie on
// the floor under the renderers that cast them, and the UI is drawn last, in one call.
// The world's renderers are kept from frame to frame: scenery that has not moved and lies
// out of view along the track is skipped without being read.
//
// A frame is made in two steps: Collect reads the world (no GL call) into one of two
// frames the backend keeps, and Draw makes the GL calls from what was collected alone
// (it never reads the world). Publish, between the two, makes the frame just collected
// the one Draw draws and gives the other to the next Collect. Render does all three in a
// row; a platform with a thread of its own for GL collects frame N + 1 on the world's
// thread while frame N is drawn on the GL thread, publishing only once that draw is done.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/gl/gl.hpp"
#include "engine/render/gl/shader.hpp"
#include "engine/render/gl/ui_atlas.hpp"
#include "engine/render/primitives.hpp"
#include "engine/render/render.hpp"

namespace eng {
class UiSystem;
struct UiDrawItem;
}  // namespace eng

namespace eng::gl {

class GlRenderBackend : public RenderBackend {
public:
    // Needs a current GLES 3 context. Throws ShaderError when a program does not build.
    explicit GlRenderBackend(const std::string& fontPath);
    // Built a step at a time instead, for a page that must never stop for long: each
    // ContinueBuilding() does one step (the driver compiles the programs meanwhile) and
    // says whether the backend is ready to draw. Throws ShaderError like the above.
    struct StepByStep {};
    GlRenderBackend(const std::string& fontPath, StepByStep);
    bool ContinueBuilding();
    ~GlRenderBackend() override;
    GlRenderBackend(const GlRenderBackend&) = delete;
    GlRenderBackend& operator=(const GlRenderBackend&) = delete;

    // The size the next frame collected is drawn at (read by Collect only).
    void SetViewport(glm::ivec2 pixels) { viewport_ = glm::max(pixels, glm::ivec2(1)); }
    glm::ivec2 Viewport() const { return viewport_; }
    void Render(World& world) override;
    // The world's thread: reads the world into the frame being collected. No GL call.
    void Collect(World& world);
    // Between the two, with no Draw under way: the frame collected is the one to draw.
    void Publish() { std::swap(collecting_, drawing_); }
    // The GL thread: draws the frame last published. Reads nothing of the world.
    void Draw();
    // The size the last frame drawn was drawn at (what ReadPixels reads).
    glm::ivec2 DrawnViewport() const { return drawnViewport_; }
    // Draws the world once into a target of one pixel that nobody sees, for a platform that
    // must not spend its first frame on what a renderer and its driver do only once (the
    // first world matrices, the uniform tables, the pipelines a driver builds at a program's
    // first draw). The framebuffer bound before stays bound, and untouched.
    void WarmUp(World& world);
    // The same a part at a time, for a platform that keeps each of its tasks short: each
    // call does the next part (the world's renderers listed, as many as `more` allows a
    // call; then the world read; then each of the draw's passes) and returns true once the
    // whole frame is drawn; WarmUp is every part in one go. Between two parts
    // nothing may draw or change the world; a caller that lets the world go on before the
    // last part drops the rest with EndWarmUp, and the next call begins anew.
    bool WarmUpSome(World& world, const std::function<bool()>& more);
    void EndWarmUp();
    // The draw calls of the last frame drawn.
    int DrawCalls() const override { return drawCalls_; }
    // The vertices the last frame's draws sent to the driver: a software driver's work on
    // the drawing thread grows with them.
    int64_t Vertices() const { return vertices_; }
    // The last frame as RGBA rows, top row first.
    std::vector<uint8_t> ReadPixels() const;
    // Why text is not drawn (no font), or empty.
    const std::string& FontError() const { return atlas_.Error(); }

    struct Instance {
        glm::vec4 model[4];
        glm::vec4 color;
        glm::vec4 emission;
        glm::vec4 params;  // x: dissolve amount
    };
    struct Sprite {  // a particle or a blob shadow
        glm::vec4 a;
        glm::vec4 b;
    };
    struct UiVertex {
        glm::vec2 position;
        glm::vec2 uv;
        glm::vec4 color;
        // The distance value drawn as the edge, and extra softness in value units.
        glm::vec2 edge{0.5f, 0};
    };

private:
    enum Program { LIT, DISSOLVE, UNLIT, SKY, PARTICLES, SHADOW, UI, PROGRAM_COUNT };
    // A mesh per primitive and detail level (slot primitive * DETAIL_LEVELS + detail);
    // primitives that are not round use only their first slot.
    static constexpr int MESH_COUNT = PRIMITIVE_COUNT * DETAIL_LEVELS;
    static constexpr int MAX_POLLS = 500;  // steps spent asking whether the programs are done
    struct Mesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0, vertexCount = 0;
        glm::vec3 center{0};
        float radius = 0;
    };
    struct Frame;

    void StartPrograms();
    bool FinishPrograms(bool wait);
    void BuildMeshes(Primitive p);
    // The slot of the mesh to draw a renderer's primitive with, by its size on screen.
    int MeshSlot(Primitive p, const glm::mat4& model, glm::vec3 centre, float boundRadius,
                 const Frame& f) const;
    void BuildSharedBuffers();
    void BuildAtlas(const std::string& fontPath);
    GLint Uniform(Program p, const char* name) const;  // name: a string literal (kept)

    void CollectScene(World& world, Frame& f);
    void CollectParticles(World& world, Frame& f);
    void CollectUi(World& world, Frame& f);
    void CollectListed(World& world, Frame& f);
    void CollectRenderer(const MeshRenderer& r, const glm::mat4& model, Frame& f);
    // The world's renderers as Collect walks them, kept between frames (renderer_index.cpp).
    struct Listed {
        const MeshRenderer* renderer;
        const Transform* transform;
        uint64_t keptAt;   // the transform clock value its kept matrix was made at
        float zMin, zMax;  // the stretch of track it can show anything on while it stays
        bool moving;       // its transform changed since: its matrix is asked for each frame
        bool wide;         // its shadow could reach far along the track: walked every frame
    };
    bool RefreshListed(World& world);
    bool ListedCurrent(const World& world) const;
    bool ListSome(World& world, const std::function<bool()>& more);
    void ListedSpan(const glm::mat4& model, Listed& e) const;
    float CasterReach(const MeshRenderer& r, const glm::mat4& model) const;
    void CollectShadows(Frame& f);
    void DrawBatches(Frame& f);
    void DrawInstanced(int mesh, size_t first, size_t count);
    void DrawShadows(Frame& f);
    void DrawSky(Frame& f);
    void DrawTransparent(Frame& f);
    void DrawParticles(Frame& f);
    void DrawSprites(Program p, std::vector<Sprite>& sprites, Frame& f);
    struct StreamBuffer {
        size_t capacity = 0;  // bytes of storage the buffer has
        size_t used = 0;      // bytes written this frame
    };
    size_t Stream(StreamBuffer& b, const void* data, size_t bytes);
    void SetSceneUniforms(Program p, const Frame& f);
    void DrawUi(Frame& f);
    // Draw, a pass (or a few passes with the same program) at a time, in its order.
    static constexpr int DRAW_PARTS = 6;
    void DrawPart(int part);
    // The UI's vertices go into `out` (the collected frame's).
    void AddImage(std::vector<UiVertex>& out, const UiDrawItem& item);
    void AddText(std::vector<UiVertex>& out, const UiDrawItem& item);
    void AddImageBacking(std::vector<UiVertex>& out, const UiDrawItem& item, glm::vec2 uvMin,
                         glm::vec2 uvMax);
    static void AddQuad(std::vector<UiVertex>& out, glm::vec2 a, glm::vec2 b, glm::vec2 uvA,
                        glm::vec2 uvB, glm::vec4 color, glm::vec2 edge = {0.5f, 0});

    std::array<GLuint, PROGRAM_COUNT> programs_{};
    // Uniform locations asked of the driver once per program and name: each ask is a
    // string search in the driver, and a frame sets some forty uniforms.
    struct UniformLocation {
        const char* name;
        GLint location;
    };
    mutable std::array<std::vector<UniformLocation>, PROGRAM_COUNT> uniforms_;
    std::vector<PendingProgram> pending_;  // programs the driver is still building
    std::string fontPath_;
    int buildStep_ = 0;
    std::array<Mesh, MESH_COUNT> meshes_{};
    GLuint instanceBuffer_ = 0, spriteBuffer_ = 0, cornerBuffer_ = 0, spriteVao_ = 0;
    GLuint uiVao_ = 0, uiBuffer_ = 0, atlasTexture_ = 0, skyVao_ = 0;
    UiAtlas atlas_;  // made while building; only read after
    glm::ivec2 viewport_{1, 1};
    glm::ivec2 drawnViewport_{1, 1};
    int drawCalls_ = 0;
    // A draw ahead under way: the next of its parts (0: none under way), and the target of
    // one pixel it draws into.
    int warmPart_ = 0;
    GLuint warmTarget_ = 0, warmColor_ = 0, warmDepth_ = 0;
    int64_t vertices_ = 0;
    int dissolveId_ = 0;

    // Reused from frame to frame. What Collect alone touches: the frame being collected,
    // the particles' sort, the listed renderers and the shader warnings; what Draw alone
    // touches: the frame published, the stream buffers, the uniform locations and the
    // figures of the last frame drawn.
    std::array<std::unique_ptr<Frame>, 2> frames_;
    size_t collecting_ = 0, drawing_ = 1;
    std::vector<std::pair<float, Sprite>> sortedParticles_;
    StreamBuffer instanceStream_, spriteStream_, uiStream_;
    std::vector<Listed> listed_;
    std::vector<glm::mat4> listedModels_;  // each one's world matrix, by place in listed_
    const World* listedWorld_ = nullptr;
    uint64_t listedTree_ = 0;  // the tree clock value listed_ was made at
    bool listedKept_ = false;
    bool listedWalked_ = false;  // a collect has walked listed_ since it was made
    // A list being made a slice at a time (ListSome): for which world, at which tree and
    // transform clocks.
    const World* listingWorld_ = nullptr;
    uint64_t listingTree_ = 0, listingClock_ = 0;
    std::set<std::string> warnedShaders_;  // each unknown shader name is reported once
};

}  // namespace eng::gl
