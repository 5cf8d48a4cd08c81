// GLSL ES 3.00 programs: compiled and linked once at start-up. A compile or link error
// throws ShaderError carrying the driver's own log, so a broken shader stops the game
// loudly instead of drawing nothing.
//
// A program can also be started and finished apart: the driver compiles while the caller
// does other work, and where it says when it is done (KHR_parallel_shader_compile, as
// browsers offer) nothing has to wait for it at all.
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

// A program the driver may still be compiling and linking.
struct PendingProgram {
    std::string name;
    GLuint program = 0, vertex = 0, fragment = 0;
};
// Hands both stages and the link to the driver without waiting for any of them.
PendingProgram StartProgram(const ShaderSource& source);
// True once the driver has finished the link (at once where it cannot tell).
bool ProgramDone(const PendingProgram& pending);
// Checks both stages and the link, waiting for them if need be; throws ShaderError
// (and deletes everything) when one failed. The pending program is spent either way.
GLuint FinishProgram(PendingProgram& pending);
// Deletes a program that is not going to be finished.
void DropProgram(PendingProgram& pending);

}  // namespace eng::gl
