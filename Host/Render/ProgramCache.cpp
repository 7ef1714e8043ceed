/*
 * Builds shader programs per context on first request, caches them by name, and owns one shared
 * streaming vertex buffer. The lit and flat programs come from the GLSL 1.20 sources here. program
 * binds the four fixed attribute locations before linking and stores the result even when it is
 * null. streamingBuffer creates its buffer lazily; release drops every program and deletes the
 * buffer.
 */
#include "Host/Render/ProgramCache.h"

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include "Host/Core/Log.h"

namespace Kestrova {
namespace GL {

namespace {

const char* logCategory = "ProgramCache";

// GLSL 1.20 runs on every context Qt gives a widget (compatibility profiles
// of desktop GL 2.1 and later, Mesa's software renderer included).
const char* litVertexSource = R"(
#version 120
attribute vec3 position;
attribute vec3 normal;
attribute vec3 color;
uniform mat4 modelView;
uniform mat4 projection;
uniform mat3 normalMatrix;
uniform float depthBias;
varying vec3 vNormal;
varying vec3 vColor;
varying vec3 vEye;
void main()
{
	vec4 eye = modelView * vec4(position, 1.0);
	vEye = eye.xyz;
	vNormal = normalMatrix * normal;
	vColor = color;
	// Moved towards the eye along its own ray: the same pixel, a nearer depth.
	vec3 drawn = eye.xyz;
	if (depthBias > 0.0)
		drawn -= normalize(eye.xyz) * depthBias;
	gl_Position = projection * vec4(drawn, 1.0);
}
)";

// Below 0.5 of lit, the base colour is output unshaded. Otherwise the normal is flipped to face
// the eye, so both sides light; the lighting uses 0.3 ambient, a 0.72/0.28 key and fill mix, and a
// halfway-vector highlight, then each channel is clamped to 1.
const char* litFragmentSource = R"(
#version 120
varying vec3 vNormal;
varying vec3 vColor;
varying vec3 vEye;
uniform vec3 ambient;
uniform vec3 diffuse;
uniform vec3 specular;
uniform float shininess;
uniform float alpha;
uniform float useVertexColor;
uniform float lit;
void main()
{
	vec3 base = mix(diffuse, vColor, useVertexColor);
	if (lit < 0.5)
	{
		gl_FragColor = vec4(base, alpha);
		return;
	}
	vec3 ambientColor = mix(ambient, vColor, useVertexColor);
	vec3 toEye = normalize(-vEye);
	vec3 n = normalize(vNormal);
	if (dot(n, toEye) < 0.0)
		n = -n;
	// A key light above and right of the camera, a weaker fill from the left.
	vec3 key = normalize(vec3(0.35, 0.55, 0.75));
	vec3 fill = normalize(vec3(-0.6, -0.15, 0.5));
	float lambert = 0.72 * max(dot(n, key), 0.0) + 0.28 * max(dot(n, fill), 0.0);
	vec3 color = 0.3 * ambientColor + lambert * base;
	if (shininess > 0.0)
	{
		vec3 halfway = normalize(key + toEye);
		color += specular * pow(max(dot(n, halfway), 0.0), shininess);
	}
	gl_FragColor = vec4(min(color, vec3(1.0)), alpha);
}
)";

// Passes each vertex's rgba through unchanged and sets gl_PointSize from pointSize, which only
// matters when points are drawn.
const char* flatVertexSource = R"(
#version 120
attribute vec3 position;
attribute vec4 rgba;
uniform mat4 modelView;
uniform mat4 projection;
uniform float pointSize;
varying vec4 vColor;
void main()
{
	vColor = rgba;
	gl_PointSize = pointSize;
	gl_Position = projection * (modelView * vec4(position, 1.0));
}
)";

const char* flatFragmentSource = R"(
#version 120
varying vec4 vColor;
void main()
{
	gl_FragColor = vColor;
}
)";

}  // namespace

ProgramCache::ProgramCache() = default;
ProgramCache::~ProgramCache() = default;

QOpenGLShaderProgram* ProgramCache::lit()
{
	return program("lit", litVertexSource, litFragmentSource);
}

QOpenGLShaderProgram* ProgramCache::flat()
{
	return program("flat", flatVertexSource, flatFragmentSource);
}

QOpenGLShaderProgram* ProgramCache::program(const std::string& name, const char* vertexSource, const char* fragmentSource)
{
	// A cached entry returns at once, even a null one left by a failed build. A broken program is
	// therefore logged once and not rebuilt on every request.
	auto it = m_programs.find(name);
	if (it != m_programs.end())
		return it->second.get();
	auto program = std::make_unique<QOpenGLShaderProgram>();
	bool built = program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource) &&
		program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource);
	if (built)
	{
		// Locations must be bound before link to take effect. Names a shader does not declare are
		// allowed here, so both programs share one binding list.
		program->bindAttributeLocation("position", positionLocation);
		program->bindAttributeLocation("normal", normalLocation);
		program->bindAttributeLocation("color", colorLocation);
		program->bindAttributeLocation("rgba", rgbaLocation);
		built = program->link();
	}
	if (!built)
	{
		Log::log(Log::Error, logCategory, "The shader program '" + name + "' does not build: " + program->log().toStdString());
		program.reset();
	}
	return (m_programs[name] = std::move(program)).get();
}

unsigned int ProgramCache::streamingBuffer(QOpenGLFunctions* gl)
{
	// Zero means no buffer yet, since glGenBuffers never returns the name 0.
	if (m_streamingBuffer == 0)
		gl->glGenBuffers(1, &m_streamingBuffer);
	return m_streamingBuffer;
}

void ProgramCache::release(QOpenGLFunctions* gl)
{
	m_programs.clear();
	// Without a function table, the buffer name is forgotten without being deleted.
	if (m_streamingBuffer != 0 && gl)
		gl->glDeleteBuffers(1, &m_streamingBuffer);
	m_streamingBuffer = 0;
}

}  // namespace GL
}  // namespace Kestrova
