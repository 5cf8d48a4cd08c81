// The renderer's programs. Written for GLSL ES 3.00 so that the desktop (GLES 3) and
// the browser (WebGL 2) share them word for word.
#include <stdexcept>

#include "engine/render/gl/shader.hpp"

namespace eng::gl {

namespace {

// Meshes: per-vertex position, normal, uv; per-instance model matrix, colour, emission
// and parameters (x: dissolve amount). Attribute locations match the backend's layout.
const char* MESH_VS = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;
layout(location = 9) in vec4 iParams;
uniform mat4 uViewProj;
out vec3 vWorldPos;
out vec3 vNormal;
out vec3 vLocalPos;
out vec4 vColor;
out vec4 vEmission;
out vec4 vParams;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vWorldPos = world.xyz;
    // The inverse transpose keeps normals right under non-uniform scale.
    vNormal = transpose(inverse(mat3(model))) * aNormal;
    vLocalPos = aPosition;
    vColor = iColor;
    vEmission = iEmission;
    vParams = iParams;
    gl_Position = uViewProj * world;
}
)";

// Shared by the lit and the dissolve programs.
const char* LIGHTING = R"(
uniform vec3 uLightDir;    // the way the light travels
uniform vec3 uLightColor;  // colour times intensity
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFog;  // start, end (distance from the camera)
vec3 Shade(vec3 base) {
    vec3 n = normalize(vNormal);
    vec3 toLight = -normalize(uLightDir);
    vec3 toEye = normalize(uCameraPos - vWorldPos);
    // Wrapped diffuse: the dark side is not black, which suits the flat toy look. The
    // direct light is held below full so that lit tops keep their colour.
    float diffuse = clamp((dot(n, toLight) + 0.2) / 1.2, 0.0, 1.0);
    float rim = pow(1.0 - clamp(dot(n, toEye), 0.0, 1.0), 3.0) * 0.3;
    vec3 lit = base * (uAmbient + uLightColor * diffuse * 0.75) + rim * mix(uLightColor, vec3(1.0), 0.5) * 0.6;
    return lit;
}
vec3 Fog(vec3 color) {
    float d = distance(uCameraPos, vWorldPos);
    float f = clamp((d - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    return mix(color, uFogColor, f);
}
)";

// Has to come first in any fragment source built from it, because GLSL wants the version line
// before everything else. The inputs match the outputs of MESH_VS by name and type, and the pieces
// joined after it read them without declaring them again.
const char* MESH_FS_HEAD = R"(#version 300 es
precision highp float;
in vec3 vWorldPos;
in vec3 vNormal;
in vec3 vLocalPos;
in vec4 vColor;
in vec4 vEmission;
in vec4 vParams;
out vec4 fragColor;
)";

// Emission is added after Shade, so it glows regardless of the light, but before Fog, so it still
// fades with distance. Alpha is written as 1 whatever the instance colour holds.
const char* LIT_MAIN = R"(
void main() {
    vec3 c = Shade(vColor.rgb) + vEmission.rgb;
    fragColor = vec4(Fog(c), 1.0);
}
)";

// Noise in the object's own space, so the pattern sticks to the mesh as it moves.
const char* DISSOLVE_MAIN = R"(
float Hash(vec3 p) {
    p = fract(p * 0.3183099 + 0.1);
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float Noise(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(Hash(i + vec3(0, 0, 0)), Hash(i + vec3(1, 0, 0)), f.x),
                   mix(Hash(i + vec3(0, 1, 0)), Hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(Hash(i + vec3(0, 0, 1)), Hash(i + vec3(1, 0, 1)), f.x),
                   mix(Hash(i + vec3(0, 1, 1)), Hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}
void main() {
    float amount = clamp(vParams.x, 0.0, 1.0);
    vec3 p = vLocalPos * 4.0;
    float n = clamp(0.65 * Noise(p) + 0.35 * Noise(p * 2.7 + 5.3), 0.0, 0.999);
    if (n < amount) discard;  // 0: whole (n >= 0), 1: gone (n < 1)
    const float EDGE = 0.08;
    float edge = amount > 0.0 ? 1.0 - smoothstep(0.0, EDGE, n - amount) : 0.0;
    vec3 glow = vec3(1.0, 0.55, 0.15) * 2.2;
    vec3 c = Shade(vColor.rgb) + vEmission.rgb;
    c = mix(c, glow, edge);
    fragColor = vec4(Fog(c), 1.0);
}
)";

// Joined to the head without LIGHTING, so it declares the fog uniforms itself and repeats the
// formula of Fog; the two must agree or lit and unlit meshes would fade differently. With uFog at
// 20 and 60, a point 30 away is a quarter fog. The 0.001 avoids a division by zero when start and
// end are equal. Unlike the lit program, it passes the instance's alpha on.
const char* UNLIT_FS = R"(
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFog;
void main() {
    float d = distance(uCameraPos, vWorldPos);
    float f = clamp((d - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    vec3 c = mix(vColor.rgb + vEmission.rgb, uFogColor, f);
    fragColor = vec4(c, vColor.a);
}
)";

// Needs no vertex attributes, only a draw of three vertices: ids 0, 1 and 2 give (-1, -1), (3, -1)
// and (-1, 3). With z equal to w the depth comes out as 1, so against a depth buffer cleared to 1
// the test must accept equal values or no sky appears.
const char* SKY_VS = R"(#version 300 es
out vec2 vNdc;
void main() {
    // One triangle that covers the screen, at the far plane.
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Takes each pixel back to its world point on the far plane and keeps the direction from the
// camera, so uInvViewProj and uCameraPos must belong to the same view. Only the height of that
// direction picks the colour: uBottom up to -0.05, uTop from 0.55, and an even mix at 0.25.
const char* SKY_FS = R"(#version 300 es
precision highp float;
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uTop;
uniform vec3 uBottom;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPos);
    float t = smoothstep(-0.05, 0.55, dir.y);
    fragColor = vec4(mix(uBottom, uTop, t), 1.0);
}
)";

// Particles and blob shadows: a unit quad per instance.
const char* PARTICLE_VS = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vec3 p = iPosSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iPosSize.w;
    vCorner = aCorner * 2.0;
    vColor = iColor;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

const char* PARTICLE_FS = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(vCorner);
    float a = vColor.a * (1.0 - smoothstep(0.45, 1.0, r));
    if (a <= 0.003) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

// Blob shadows lie flat on the ground: x/z radii per instance.
const char* SHADOW_VS = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCenterAlpha;
layout(location = 2) in vec4 iRadii;
uniform mat4 uViewProj;
out vec2 vCorner;
out float vAlpha;
void main() {
    vec3 p = iCenterAlpha.xyz + vec3(aCorner.x * iRadii.x, 0.0, aCorner.y * iRadii.y) * 2.0;
    vCorner = aCorner * 2.0;
    vAlpha = iCenterAlpha.w;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// The radius is measured in the quad's own corner space, so unequal x and z radii give an ellipse
// with the same soft rim all round. An alpha of 0.4 holds up to half way out, is 0.2 at three
// quarters and reaches 0 at the edge.
const char* SHADOW_FS = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in float vAlpha;
out vec4 fragColor;
void main() {
    float r = length(vCorner);
    float a = vAlpha * (1.0 - smoothstep(0.5, 1.0, r));
    if (a <= 0.003) discard;
    fragColor = vec4(0.0, 0.0, 0.0, a);
}
)";

// Screen-space UI: pixels with the origin at the bottom-left; one atlas holds the
// white texel, the font and the sprites as signed distances. A vertex says which
// distance value is the edge (lower: the shape grows, as outlines and shadows do) and how
// soft it is beyond the one-pixel smoothing.
const char* UI_VS = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aEdge;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vEdge;
void main() {
    vUv = aUv;
    vColor = aColor;
    vEdge = aEdge;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* UI_FS = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
in vec2 vEdge;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
    float d = texture(uAtlas, vUv).r;
    float w = max(fwidth(d) * 0.7, 0.002) + vEdge.y;
    float coverage = smoothstep(vEdge.x - w, vEdge.x + w, d);
    fragColor = vec4(vColor.rgb, vColor.a * coverage);
}
)";

// The pieces are joined in the order GLSL needs, declarations before use: LIGHTING reads inputs
// from the head, and the mains call Shade and Fog. The three mesh programs share MESH_VS, so one
// instance layout feeds them all.
std::vector<ShaderSource> MakeShaders() {
    std::string head = MESH_FS_HEAD;
    return {
        {"lit", MESH_VS, head + LIGHTING + LIT_MAIN},
        {"dissolve", MESH_VS, head + LIGHTING + DISSOLVE_MAIN},
        {"unlit", MESH_VS, head + UNLIT_FS},
        {"sky", SKY_VS, SKY_FS},
        {"particles", PARTICLE_VS, PARTICLE_FS},
        {"shadow", SHADOW_VS, SHADOW_FS},
        {"ui", UI_VS, UI_FS},
    };
}

}  // namespace

// Built on the first call and kept until the program exits, so references into the list stay
// valid.
const std::vector<ShaderSource>& BuiltinShaders() {
    static const std::vector<ShaderSource> shaders = MakeShaders();
    return shaders;
}

// The name must match exactly, case included.
const ShaderSource& BuiltinShader(const std::string& name) {
    for (const auto& s : BuiltinShaders())
        if (s.name == name) return s;
    // A reference cannot stand for "none", so an unknown name throws.
    throw std::out_of_range("no built-in shader named \"" + name + "\"");
}

}  // namespace eng::gl
