#pragma once

#include "Host/Render/PointerEvent.h"

namespace Kestrova {

class InteractiveObject;

/// What an interactive object does with the mouse. The 3D view offers a press
/// to the manipulator of the nearest visible object the mouse ray hits
/// (GlObject::pick); a manipulator that takes it receives the drag's moves and
/// its release; otherwise the press goes to the camera. This base takes
/// nothing: objects with it are shown, not dragged.
///
/// Threads: GUI thread (the view's mouse events).
class Manipulator
{
public:
	virtual ~Manipulator() = default;

	/// Returns true to take the drag that starts with this press.
	virtual bool onPress(InteractiveObject& object, const GL::PointerEvent& event)
	{
		(void)object;
		(void)event;
		return false;
	}
	virtual void onMove(InteractiveObject& object, const GL::PointerEvent& event)
	{
		(void)object;
		(void)event;
	}
	virtual void onRelease(InteractiveObject& object, const GL::PointerEvent& event)
	{
		(void)object;
		(void)event;
	}
	/// The mouse moves without a button; inside tells whether it is over the
	/// object. Returns true when the object's look changed (a new frame is drawn).
	virtual bool onHover(InteractiveObject& object, const GL::PointerEvent& event, bool inside)
	{
		(void)object;
		(void)event;
		(void)inside;
		return false;
	}
};

}  // namespace Kestrova
