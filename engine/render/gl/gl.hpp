// The one place that includes OpenGL ES 3.0 (desktop through Mesa or a driver's GLES,
// the web through WebGL 2): everything in this folder speaks that subset.
#pragma once
#include <GLES3/gl3.h>
