#pragma once

#include <cstdint>

#include <Eigen/Core>

class QOpenGLFunctions;

namespace Kestrova {
namespace GL {

class ProgramCache;

/// Everything a GL object needs to draw itself into one frame of one 3D view.
/// Made by the view on the GUI thread for each frame, with the view's GL context
/// current; objects keep neither the state nor the pointers beyond the call.
struct ViewState
{
	/// Which objects a pass draws: the view draws every opaque object first, then
	/// the transparent ones from far to near.
	enum class Pass
	{
		Opaque,
		Transparent,
	};

	Eigen::Matrix4d camera_T_world = Eigen::Matrix4d::Identity();  ///< the view matrix
	Eigen::Matrix4d projection = Eigen::Matrix4d::Identity();  ///< camera to clip coordinates
	Eigen::Vector3d cameraPosition = Eigen::Vector3d::Zero();  ///< in world coordinates
	int viewportWidth = 0;  ///< device pixels
	int viewportHeight = 0;  ///< device pixels
	double devicePixelRatio = 1.0;
	Pass pass = Pass::Opaque;

	/// The GL functions of the current context.
	QOpenGLFunctions* gl = nullptr;
	/// Shader programs of the current context (built-in lit and flat programs).
	ProgramCache* programs = nullptr;
	/// Identifies the current context's share group for per-context resources
	/// (see ContextManager); never 0 while drawing.
	uint64_t contextId = 0;
};

}  // namespace GL
}  // namespace Kestrova
