#pragma once

#include <map>
#include <memory>
#include <string>

class QOpenGLFunctions;
class QOpenGLShaderProgram;

namespace Kestrova {
namespace GL {

/// The shader programs of one GL context, built on first use and kept until
/// the context goes (the view that owns the cache destroys it with its context
/// current).
///
/// Two programs are built in; GL objects that need others add them by name.
/// Every program binds its attributes to fixed locations, so that objects set
/// their vertex arrays without asking:
///   - lit: attribute 0 "position" (vec3), 1 "normal" (vec3), 2 "color" (vec3);
///     uniforms "modelView", "projection" (mat4), "normalMatrix" (mat3),
///     "ambient", "diffuse", "specular" (vec3), "shininess", "alpha",
///     "useVertexColor", "lit" (float; 0 or 1), "depthBias" (float, millimetres
///     the depth is drawn nearer to the eye along each vertex's view ray; 0 for
///     none). Two lights fixed to the camera, both sides of a face lit;
///     shininess 0 means no highlight.
///   - flat: attribute 0 "position" (vec3), 3 "rgba" (vec4); uniforms "modelView",
///     "projection" (mat4), "pointSize" (float). Unlit colour per vertex, for
///     lines, points and glyphs.
///
/// Threads: GUI thread, with the owning context current; the owner calls
/// release before the context goes.
class ProgramCache
{
public:
	enum AttributeLocation
	{
		positionLocation = 0,
		normalLocation = 1,
		colorLocation = 2,
		rgbaLocation = 3,
	};

	ProgramCache();
	~ProgramCache();

	QOpenGLShaderProgram* lit();
	QOpenGLShaderProgram* flat();
	/// The program of that name, built from the two sources on first use (the
	/// sources of later calls are ignored); null, with the compiler's message
	/// logged, when it does not build. Attributes are bound as listed above
	/// when the sources use those names.
	QOpenGLShaderProgram* program(const std::string& name, const char* vertexSource, const char* fragmentSource);

	/// A vertex buffer of this context for data that changes every frame
	/// (glyphs, backgrounds): bind it, fill it with glBufferData, draw.
	unsigned int streamingBuffer(QOpenGLFunctions* gl);
	/// Deletes the GL objects; the owning context must be current.
	void release(QOpenGLFunctions* gl);

private:
	std::map<std::string, std::unique_ptr<QOpenGLShaderProgram>> m_programs;
	unsigned int m_streamingBuffer = 0;
};

}  // namespace GL
}  // namespace Kestrova
