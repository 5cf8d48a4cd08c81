/*
 * Builds GL programs from vertex and fragment text, leaving every error unread until the end.
 * StartProgram issues the compiles, the attachments and the link without asking how any of them
 * went, ProgramDone polls for completion, and FinishProgram asks for the results and either
 * returns the program or throws. The three GL names travel together in a PendingProgram, where 0
 * means there is nothing left to delete, so DropProgram can be run on a partly spent one. A GL
 * context must be current throughout.
 */
#include "engine/render/gl/shader.hpp"

#include <string_view>

namespace eng::gl {

namespace {

// GL counts the closing null in the length and reports 0 when there is no log. One byte is kept
// even then, and the text is cut at its first null: a log of "error" reports 6, fills six bytes
// and is cut to 5.
std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 1 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log.empty() ? "(the driver gave no log)" : log;
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 1 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log.empty() ? "(the driver gave no log)" : log;
}

GLuint StartStage(const ShaderSource& source, GLenum stage) {
    GLuint shader = glCreateShader(stage);
    const std::string& text = stage == GL_VERTEX_SHADER ? source.vertex : source.fragment;
    const char* ptr = text.c_str();
    glShaderSource(shader, 1, &ptr, nullptr);
    glCompileShader(shader);
    return shader;
}

constexpr GLenum COMPLETION_STATUS = 0x91B1;  // KHR_parallel_shader_compile

// The extension list is walked on the first call only and the answer is kept. Matching the end of
// the name accepts it with or without a vendor prefix.
bool CanTellWhenDone() {
    static const bool can = [] {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const auto* name =
                reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (name && std::string_view(name).ends_with("parallel_shader_compile")) return true;
        }
        return false;
    }();
    return can;
}

}  // namespace

PendingProgram StartProgram(const ShaderSource& source) {
    PendingProgram p;
    p.name = source.name;
    p.vertex = StartStage(source, GL_VERTEX_SHADER);
    p.fragment = StartStage(source, GL_FRAGMENT_SHADER);
    p.program = glCreateProgram();
    glAttachShader(p.program, p.vertex);
    glAttachShader(p.program, p.fragment);
    // Linking needs no check of the stages first: a stage that failed to compile makes the link
    // fail, and FinishProgram then finds out which one it was.
    glLinkProgram(p.program);
    return p;
}

bool ProgramDone(const PendingProgram& pending) {
    if (!pending.program || !CanTellWhenDone()) return true;
    GLint done = GL_TRUE;
    glGetProgramiv(pending.program, COMPLETION_STATUS, &done);
    return done == GL_TRUE;
}

void DropProgram(PendingProgram& pending) {
    if (pending.vertex) glDeleteShader(pending.vertex);
    if (pending.fragment) glDeleteShader(pending.fragment);
    if (pending.program) glDeleteProgram(pending.program);
    pending.vertex = pending.fragment = pending.program = 0;
}

GLuint FinishProgram(PendingProgram& pending) {
    GLint ok = GL_FALSE;
    glGetProgramiv(pending.program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) {
        GLuint program = pending.program;
        // Cleared before DropProgram, which would otherwise delete the very program being
        // returned.
        pending.program = 0;
        DropProgram(pending);  // the stages: the linked program keeps what it needs
        return program;
    }
    // Say which stage failed, with its log; a link error only when both compiled.
    for (GLenum stage : {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}) {
        GLuint shader = stage == GL_VERTEX_SHADER ? pending.vertex : pending.fragment;
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            // The log has to be read while the shader still exists, so before DropProgram.
            std::string log = ShaderLog(shader);
            DropProgram(pending);
            throw ShaderError(pending.name,
                              stage == GL_VERTEX_SHADER ? "compile (vertex)" : "compile (fragment)",
                              log);
        }
    }
    std::string log = ProgramLog(pending.program);
    DropProgram(pending);
    throw ShaderError(pending.name, "link", log);
}

GLuint CompileProgram(const ShaderSource& source) {
    PendingProgram pending = StartProgram(source);
    return FinishProgram(pending);
}

}  // namespace eng::gl
