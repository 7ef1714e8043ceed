#pragma once

#include <Eigen/Core>

#include "Host/Render/Ray.h"

namespace Kestrova {
namespace GL {

struct ViewState;

/// A mouse event as the 3D view hands it to the manipulators of interactive
/// objects: where it happened, on screen and as a ray through the scene.
struct PointerEvent
{
	enum Button
	{
		NoButton = 0,
		LeftButton = 1,
		RightButton = 2,
		MiddleButton = 4,
	};
	enum Modifier
	{
		NoModifier = 0,
		Shift = 1,
		Control = 2,
		Alt = 4,
	};

	Eigen::Vector2d pixel = Eigen::Vector2d::Zero();  ///< logical pixels, origin top left
	Ray ray;  ///< from the camera through the pixel
	int button = NoButton;  ///< the button that changed (press/release)
	int buttons = NoButton;  ///< the buttons held
	int modifiers = NoModifier;
	/// The camera the event was seen with (its matrices, no GL functions).
	const ViewState* viewState = nullptr;
};

}  // namespace GL
}  // namespace Kestrova
