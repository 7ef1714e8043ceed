#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QOpenGLWidget>
#include <QPoint>

#include "Host/Render/Camera.h"
#include "Host/Render/InteractiveView.h"

class QOpenGLVertexArrayObject;

namespace Kestrova {

class GlObject;
class GlVolumeView;
class InteractiveObject;
class InteractiveOverlay;

namespace GL {
class ProgramCache;
struct PointerEvent;
struct ViewState;
}  // namespace GL

/// The host's 3D view: draws its scene (volumeView) with a camera the user
/// turns with the left mouse button, pans with the right or middle button (or
/// Shift + left), zooms with the wheel, and frames the whole scene with a double
/// click or the key F. Interactive objects get the mouse first when their GL
/// object is hit; overlays are drawn on top in 2D.
///
/// Ownership: the scene's GL objects and the interactive objects belong to their
/// callers, who remove them before destroying them; overlays handed to the view
/// belong to it until taken back.
///
/// Framing: until the user moves the camera (or setCamera is called), the first
/// frame whose scene has bounds frames the whole scene.
///
/// Threads: GUI thread, except requestUpdate (any thread; posts one queued
/// repaint, merging requests made before it runs). GL work happens only in
/// paintGL with the view's context current.
class ImageView3D : public QOpenGLWidget, public InteractiveView
{
	Q_OBJECT

public:
	explicit ImageView3D(QWidget* parent = nullptr);
	~ImageView3D() override;

	/// The scene: GL objects drawn with the camera, in world coordinates.
	GlVolumeView* volumeView() { return m_volumeView.get(); }
	/// The same as volumeView()->addObject / removeObject.
	bool addObject(GlObject* object);
	bool removeObject(GlObject* object);

	/// Adds the object's GL object to the scene and routes mouse events to its
	/// manipulator. Returns false when already added (or null).
	bool addInteractiveObject(InteractiveObject* object);
	/// Removes what addInteractiveObject added; false when it was not added.
	bool removeInteractiveObject(InteractiveObject* object);
	const std::vector<InteractiveObject*>& interactiveObjects() const { return m_interactiveObjects; }

	/// Takes the overlay; returns it as a plain pointer (null when null is given).
	InteractiveOverlay* addOverlay(std::unique_ptr<InteractiveOverlay> overlay);
	/// Gives the overlay back to the caller (null when the view does not hold it).
	std::unique_ptr<InteractiveOverlay> takeOverlay(InteractiveOverlay* overlay);
	const std::vector<std::unique_ptr<InteractiveOverlay>>& overlays() const { return m_overlays; }

	const GL::Camera& camera() const { return m_camera; }
	/// Replaces the camera (and stops the automatic framing).
	void setCamera(const GL::Camera& camera);
	/// Frames every visible object of the scene (nothing without bounds).
	void fitCameraToScene();

	/// The background runs from the top colour to the bottom colour.
	void setBackgroundColors(const QColor& top, const QColor& bottom);
	QColor backgroundTop() const { return m_backgroundTop; }
	QColor backgroundBottom() const { return m_backgroundBottom; }

	void requestUpdate() override;

	/// Where a world point appears in the widget (logical pixels, origin top left).
	std::optional<Eigen::Vector2d> project(const Eigen::Vector3d& point) const;
	/// Frames drawn so far.
	int frameCount() const { return m_frameCount; }
	/// The GL renderer's name (empty before the first frame), for diagnostics.
	QString rendererName() const { return m_rendererName; }

Q_SIGNALS:
	/// A frame was drawn.
	void frameDrawn();

protected:
	void initializeGL() override;
	void paintGL() override;
	void mousePressEvent(QMouseEvent* event) override;
	void mouseMoveEvent(QMouseEvent* event) override;
	void mouseReleaseEvent(QMouseEvent* event) override;
	void mouseDoubleClickEvent(QMouseEvent* event) override;
	void wheelEvent(QWheelEvent* event) override;
	void keyPressEvent(QKeyEvent* event) override;

private:
	enum class Drag
	{
		None,
		Orbit,
		Pan,
		Object,
		Overlay,
	};

	void releaseGl();
	void drawBackground();
	/// The event with the camera as it is now (kept in m_eventState for the call).
	GL::PointerEvent pointerEvent(QMouseEvent* event);
	double aspect() const;

	std::unique_ptr<GlVolumeView> m_volumeView;
	std::unique_ptr<GL::ViewState> m_eventState;
	std::vector<InteractiveObject*> m_interactiveObjects;
	std::vector<std::unique_ptr<InteractiveOverlay>> m_overlays;
	GL::Camera m_camera;
	bool m_autoFit = true;
	QColor m_backgroundTop{92, 100, 112};
	QColor m_backgroundBottom{30, 32, 37};

	std::unique_ptr<GL::ProgramCache> m_programs;
	std::unique_ptr<QOpenGLVertexArrayObject> m_vertexArray;
	QString m_rendererName;
	int m_frameCount = 0;
	std::atomic<bool> m_updatePending{false};

	Drag m_drag = Drag::None;
	QPoint m_lastMouse;
	InteractiveObject* m_dragObject = nullptr;
	InteractiveOverlay* m_dragOverlay = nullptr;
	InteractiveObject* m_hoverObject = nullptr;
};

}  // namespace Kestrova
