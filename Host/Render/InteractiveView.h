#pragma once

namespace Kestrova {

/// A view that draws a scene and reacts to the mouse.
///
/// requestUpdate may be called from any thread: it asks for one more frame,
/// drawn later on the GUI thread; requests made before that frame is drawn are
/// merged into it. It never draws inline and never waits.
class InteractiveView
{
public:
	virtual ~InteractiveView() = default;

	virtual void requestUpdate() = 0;
};

}  // namespace Kestrova
