#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QOpenGLWidget>
#include <QPoint>

#include "Host/Render/Camera.h"
#include "Host/Render/InteractiveView.h"
#include "Host/Threading/MainThreadHandOver.h"

class QOpenGLVertexArrayObject;

namespace Kestrova {

class GlGrid;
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
/// A ground grid (grid()) may lie under the scene in the world's x-y plane; it
/// is hidden until shown (the host's display shows it). It is not part of the
/// scene: it is never framed or picked.
///
/// Redraws: requestUpdate draws a new frame only when something drawn changed
/// since the last frame: the list of visible objects and overlays, or the
/// revision of one of them (GlObject::revision). Stream listeners may thus ask
/// for a frame with every state they take; a robot standing still costs no
/// frame. Camera moves, resizes and the view's own settings always redraw.
///
/// Threads: GUI thread, except requestUpdate (any thread; hands one check to
/// the GUI thread through m_handOver, merging requests made before it runs; the
/// destructor closes the hand-over first). GL work happens only in paintGL with
/// the view's context current.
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

	/// The ground grid, owned by the view; hidden until setVisible(true).
	GlGrid* grid() { return m_grid.get(); }

	/// The background runs from the top colour to the bottom colour.
	void setBackgroundColors(const QColor& top, const QColor& bottom);
	QColor backgroundTop() const { return m_backgroundTop; }
	QColor backgroundBottom() const { return m_backgroundBottom; }

	void requestUpdate() override;

	/// Where a world point appears in the widget (logical pixels, origin top left).
	std::optional<Eigen::Vector2d> project(const Eigen::Vector3d& point) const;
	/// Frames drawn so far.
	int frameCount() const { return m_frameCount; }
	/// Requests (requestUpdate) that found nothing changed and drew no frame.
	int skippedUpdateCount() const { return m_skippedUpdateCount; }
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

	/// What the next frame would draw, as (serial, revision) of every visible
	/// object and overlay in drawing order (grid first).
	void collectDrawnRevisions(std::vector<std::pair<uint64_t, uint64_t>>& revisions) const;
	/// Whether a frame now would differ from the last one drawn.
	bool sceneChangedSinceLastFrame();
	void releaseGl();
	void drawBackground();
	/// The event with the camera as it is now (kept in m_eventState for the call).
	GL::PointerEvent pointerEvent(QMouseEvent* event);
	double aspect() const;
	/// What the depth range must hold: the scene's bounds and the grid.
	std::optional<Eigen::AlignedBox3d> depthBounds(const std::optional<Eigen::AlignedBox3d>& sceneBounds) const;

	std::unique_ptr<GlVolumeView> m_volumeView;
	std::unique_ptr<GlGrid> m_grid;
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
	int m_skippedUpdateCount = 0;
	std::atomic<bool> m_updatePending{false};
	// What the last frame drew, and a buffer to compare it with (GUI thread).
	std::vector<std::pair<uint64_t, uint64_t>> m_drawnRevisions;
	std::vector<std::pair<uint64_t, uint64_t>> m_currentRevisions;

	Drag m_drag = Drag::None;
	QPoint m_lastMouse;
	InteractiveObject* m_dragObject = nullptr;
	InteractiveOverlay* m_dragOverlay = nullptr;
	InteractiveObject* m_hoverObject = nullptr;
	Threading::MainThreadHandOver m_handOver;
};

}  // namespace Kestrova
