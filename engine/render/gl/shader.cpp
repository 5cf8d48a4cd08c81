#include "engine/render/gl/shader.hpp"

namespace eng::gl {

namespace {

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

GLuint Compile(const ShaderSource& source, GLenum stage) {
    GLuint shader = glCreateShader(stage);
    const std::string& text = stage == GL_VERTEX_SHADER ? source.vertex : source.fragment;
    const char* ptr = text.c_str();
    glShaderSource(shader, 1, &ptr, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = ShaderLog(shader);
        glDeleteShader(shader);
        throw ShaderError(source.name,
                          stage == GL_VERTEX_SHADER ? "compile (vertex)" : "compile (fragment)",
                          log);
    }
    return shader;
}

}  // namespace

GLuint CompileProgram(const ShaderSource& source) {
    GLuint vs = Compile(source, GL_VERTEX_SHADER);
    GLuint fs = 0;
    try {
        fs = Compile(source, GL_FRAGMENT_SHADER);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = ProgramLog(program);
        glDeleteProgram(program);
        throw ShaderError(source.name, "link", log);
    }
    return program;
}

}  // namespace eng::gl
