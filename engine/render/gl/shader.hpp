// GLSL ES 3.00 programs: compiled and linked once at start-up. A compile or link error
// throws ShaderError carrying the driver's own log, so a broken shader stops the game
// loudly instead of drawing nothing.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/render/gl/gl.hpp"

namespace eng::gl {

class ShaderError : public std::runtime_error {
public:
    ShaderError(const std::string& program, const std::string& stage, const std::string& log)
        : std::runtime_error("shader \"" + program + "\" failed to " + stage + ":\n" + log),
          driverLog(log) {}
    std::string driverLog;
};

struct ShaderSource {
    std::string name;
    std::string vertex;
    std::string fragment;
};

// Every program the renderer uses.
const std::vector<ShaderSource>& BuiltinShaders();
const ShaderSource& BuiltinShader(const std::string& name);

// Compiles and links; throws ShaderError. Attribute locations are fixed in the sources.
GLuint CompileProgram(const ShaderSource& source);

}  // namespace eng::gl
