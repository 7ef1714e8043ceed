/*
 * Implements the 3D widget: it owns the scene list, grid, overlays and GL resources, and turns Qt
 * input into camera moves or manipulator calls. requestUpdate may come from any thread. It posts
 * one check to the GUI thread, which compares the (serial, revision) list of everything drawable
 * with the list taken at the last paintGL and calls update only on a difference. paintGL clears,
 * draws the background, then the grid and scene with depth testing, then the overlays with
 * QPainter. A press goes first to the topmost overlay, then to the hit interactive objects nearest
 * first, and only then starts an orbit or pan.
 */
#include "Host/Render/ImageView3D.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include "Host/Render/ContextManager.h"
#include "Host/Render/FlatPrimitives.h"
#include "Host/Render/GlGrid.h"
#include "Host/Render/GlObject.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/InteractiveObject.h"
#include "Host/Render/InteractiveOverlay.h"
#include "Host/Render/Manipulator.h"
#include "Host/Render/PointerEvent.h"
#include "Host/Render/ProgramCache.h"
#include "Host/Render/ViewState.h"

namespace Kestrova {

namespace {

// Alpha is forced to 1, so the background ignores a colour's transparency.
Eigen::Vector4f toRgba(const QColor& color)
{
	return Eigen::Vector4f(float(color.redF()), float(color.greenF()), float(color.blueF()), 1.0f);
}

// Maps Qt button flags onto the PointerEvent bits; any other button is dropped.
int buttonBits(Qt::MouseButtons buttons)
{
	int bits = GL::PointerEvent::NoButton;
	if (buttons & Qt::LeftButton)
		bits |= GL::PointerEvent::LeftButton;
	if (buttons & Qt::RightButton)
		bits |= GL::PointerEvent::RightButton;
	if (buttons & Qt::MiddleButton)
		bits |= GL::PointerEvent::MiddleButton;
	return bits;
}

int modifierBits(Qt::KeyboardModifiers modifiers)
{
	int bits = GL::PointerEvent::NoModifier;
	if (modifiers & Qt::ShiftModifier)
		bits |= GL::PointerEvent::Shift;
	if (modifiers & Qt::ControlModifier)
		bits |= GL::PointerEvent::Control;
	if (modifiers & Qt::AltModifier)
		bits |= GL::PointerEvent::Alt;
	return bits;
}

}  // namespace

ImageView3D::ImageView3D(QWidget* parent)
	: QOpenGLWidget(parent)
	, m_volumeView(std::make_unique<GlVolumeView>(this))
	, m_grid(std::make_unique<GlGrid>())
	, m_eventState(std::make_unique<GL::ViewState>())
{
	// Asks for a 24-bit depth buffer and 4x multisampling; QOpenGLWidget takes the format when its
	// context is created.
	QSurfaceFormat surface = format();
	surface.setDepthBufferSize(24);
	surface.setSamples(4);
	setFormat(surface);
	setMinimumSize(64, 64);
	// While hidden, the grid adds nothing to the drawn revisions or the depth bounds.
	m_grid->setVisible(false);
	setFocusPolicy(Qt::StrongFocus);
	// Mouse tracking delivers moves with no button pressed, which the hover handling in
	// mouseMoveEvent relies on.
	setMouseTracking(true);
}

ImageView3D::~ImageView3D()
{
	// Closed first so a queued requestUpdate check cannot run on a view being destroyed.
	m_handOver.close();
	// QOpenGLWidget destroys the context after this part of the object is gone:
	// its aboutToBeDestroyed must not call back into it then.
	if (context())
		disconnect(context(), nullptr, this, nullptr);
	// Frees the programs and vertex array while the context still exists.
	releaseGl();
	m_overlays.clear();
}

bool ImageView3D::addObject(GlObject* object)
{
	return m_volumeView->addObject(object);
}

bool ImageView3D::removeObject(GlObject* object)
{
	return m_volumeView->removeObject(object);
}

bool ImageView3D::addInteractiveObject(InteractiveObject* object)
{
	// Null and duplicates are refused; the duplicate check uses the interactive list, not the
	// scene list.
	if (!object || std::find(m_interactiveObjects.begin(), m_interactiveObjects.end(), object) != m_interactiveObjects.end())
		return false;
	m_interactiveObjects.push_back(object);
	// The GL object also joins the scene; the result is ignored, so a GL object already there
	// keeps its one entry.
	m_volumeView->addObject(object->glObject());
	requestUpdate();
	return true;
}

bool ImageView3D::removeInteractiveObject(InteractiveObject* object)
{
	auto it = std::find(m_interactiveObjects.begin(), m_interactiveObjects.end(), object);
	if (it == m_interactiveObjects.end())
		return false;
	m_interactiveObjects.erase(it);
	// A removed dragged or hovered object is cleared from those pointers, so later mouse events
	// never reach its manipulator.
	m_volumeView->removeObject(object->glObject());
	if (m_dragObject == object)
	{
		m_dragObject = nullptr;
		m_drag = Drag::None;
	}
	if (m_hoverObject == object)
		m_hoverObject = nullptr;
	requestUpdate();
	return true;
}

InteractiveOverlay* ImageView3D::addOverlay(std::unique_ptr<InteractiveOverlay> overlay)
{
	if (!overlay)
		return nullptr;
	m_overlays.push_back(std::move(overlay));
	update();
	return m_overlays.back().get();
}

std::unique_ptr<InteractiveOverlay> ImageView3D::takeOverlay(InteractiveOverlay* overlay)
{
	// Found by address; the unique_ptr is moved out before erase, so the overlay outlives its
	// removal from the list.
	auto it = std::find_if(m_overlays.begin(), m_overlays.end(), [overlay](const auto& o) { return o.get() == overlay; });
	if (it == m_overlays.end())
		return nullptr;
	std::unique_ptr<InteractiveOverlay> taken = std::move(*it);
	m_overlays.erase(it);
	// As with objects, a drag on the taken overlay ends here.
	if (m_dragOverlay == overlay)
	{
		m_dragOverlay = nullptr;
		m_drag = Drag::None;
	}
	update();
	return taken;
}

void ImageView3D::setCamera(const GL::Camera& camera)
{
	m_camera = camera;
	// Any explicit camera turns off the first-frame framing in paintGL.
	m_autoFit = false;
	update();
}

void ImageView3D::fitCameraToScene()
{
	if (auto bounds = m_volumeView->bounds())
	{
		// A scene without bounds leaves the camera unchanged; m_autoFit is not touched here.
		m_camera.fit(*bounds, aspect());
		update();
	}
}

void ImageView3D::setBackgroundColors(const QColor& top, const QColor& bottom)
{
	m_backgroundTop = top;
	m_backgroundBottom = bottom;
	update();
}

void ImageView3D::requestUpdate()
{
	// exchange returns the earlier flag, so only the first request after a check posts one; later
	// requests merge into it.
	if (m_updatePending.exchange(true))
		return;
	m_handOver.post([this] {
		// Cleared before the check, so a request made while the check runs posts a new one.
		m_updatePending.store(false);
		// If a listener asks ten times while nothing moved, one check runs, finds equal lists and
		// counts one skipped update.
		if (sceneChangedSinceLastFrame())
			update();
		else
			++m_skippedUpdateCount;
	});
}

void ImageView3D::collectDrawnRevisions(std::vector<std::pair<uint64_t, uint64_t>>& revisions) const
{
	revisions.clear();
	if (m_grid->isVisible())
		revisions.emplace_back(m_grid->serial(), m_grid->revision());
	for (const GlObject* object : m_volumeView->objects())
		if (object->isVisible())
			revisions.emplace_back(object->serial(), object->revision());
	// Serials start at 1: this entry keeps an object and an overlay that share a
	// number (they count apart) from ever standing in each other's place.
	revisions.emplace_back(0, 0);
	for (const auto& overlay : m_overlays)
		if (const GlOverlay* drawn = overlay->overlay(); drawn && drawn->isVisible())
			revisions.emplace_back(drawn->serial(), drawn->revision());
}

bool ImageView3D::sceneChangedSinceLastFrame()
{
	collectDrawnRevisions(m_currentRevisions);
	// Vectors compare element by element, so a change of order, visibility or any revision gives a
	// frame.
	return m_currentRevisions != m_drawnRevisions;
}

std::optional<Eigen::AlignedBox3d> ImageView3D::depthBounds(const std::optional<Eigen::AlignedBox3d>& sceneBounds) const
{
	// The grid reaches beyond most scenes: the depth range holds it too.
	if (!m_grid->isVisible())
		return sceneBounds;
	const auto gridBounds = m_grid->bounds();
	if (!gridBounds)
		return sceneBounds;
	// Either box may be absent; with neither, the result is nullopt.
	return sceneBounds ? sceneBounds->merged(*gridBounds) : *gridBounds;
}

double ImageView3D::aspect() const
{
	// A zero height (not yet laid out) gives aspect 1 instead of a division by zero.
	return height() > 0 ? double(width()) / height() : 1.0;
}

std::optional<Eigen::Vector2d> ImageView3D::project(const Eigen::Vector3d& point) const
{
	return m_camera.project(point, width(), height());
}

void ImageView3D::initializeGL()
{
	// A widget moved to another window gets a new context: free what belongs to
	// the old one while it is still current.
	connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &ImageView3D::releaseGl, Qt::UniqueConnection);
	// Created for each new context; paintGL draws nothing until m_programs exists.
	m_programs = std::make_unique<GL::ProgramCache>();
	m_vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
	// A vertex array that fails to create is dropped, and paintGL then binds none.
	if (!m_vertexArray->create())
		m_vertexArray.reset();
	const auto* renderer = context()->functions()->glGetString(GL_RENDERER);
	m_rendererName = renderer ? QString::fromLatin1(reinterpret_cast<const char*>(renderer)) : QString();
}

void ImageView3D::releaseGl()
{
	// Returns early when there is nothing to free, so a second call (signal, then destructor) does
	// no GL work.
	if (!m_programs && !m_vertexArray)
		return;
	makeCurrent();
	if (m_programs)
		m_programs->release(context() ? context()->functions() : nullptr);
	m_programs.reset();
	m_vertexArray.reset();
	doneCurrent();
}

void ImageView3D::drawBackground()
{
	// Two triangles over the whole viewport, in clip coordinates.
	const Eigen::Vector4f top = toRgba(m_backgroundTop);
	const Eigen::Vector4f bottom = toRgba(m_backgroundBottom);
	GL::ViewState state;
	// A fresh state with only functions and programs: the quad is already in clip coordinates and
	// needs no camera.
	state.gl = context()->functions();
	state.programs = m_programs.get();
	const std::vector<GL::FlatVertex> quad = {
		{{-1.0f, -1.0f, 0.0f}, bottom},
		{{1.0f, -1.0f, 0.0f}, bottom},
		{{1.0f, 1.0f, 0.0f}, top},
		{{-1.0f, -1.0f, 0.0f}, bottom},
		{{1.0f, 1.0f, 0.0f}, top},
		{{-1.0f, 1.0f, 0.0f}, top},
	};
	GL::drawFlatScreen(state, GL_TRIANGLES, quad);
}

void ImageView3D::paintGL()
{
	if (!m_programs)
		return;
	QOpenGLFunctions* gl = context()->functions();
	GL::ViewState viewState;
	viewState.contextId = GL::ContextManager::get().beginFrame(context());
	viewState.gl = gl;
	viewState.programs = m_programs.get();
	viewState.devicePixelRatio = devicePixelRatioF();
	// Viewport in device pixels: width 800 at ratio 1.5 gives 1200.
	viewState.viewportWidth = static_cast<int>(std::lround(width() * viewState.devicePixelRatio));
	viewState.viewportHeight = static_cast<int>(std::lround(height() * viewState.devicePixelRatio));
	if (m_vertexArray)
		m_vertexArray->bind();

	gl->glViewport(0, 0, viewState.viewportWidth, viewState.viewportHeight);
	// Resets state that an earlier frame or the overlay painter may have left, so each frame
	// starts the same.
	gl->glDisable(GL_BLEND);
	gl->glDisable(GL_CULL_FACE);
	gl->glDisable(GL_SCISSOR_TEST);
	gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	gl->glDepthMask(GL_TRUE);
	gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	gl->glClearDepthf(1.0f);
	gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	// Drawn before depth testing is enabled, so everything after it draws over it.
	drawBackground();

	// Taken before drawing: a change made while this frame draws asks for the next.
	collectDrawnRevisions(m_drawnRevisions);
	const std::optional<Eigen::AlignedBox3d> bounds = m_volumeView->bounds();
	// Only the first frame with bounds frames the scene; the flag then stays off.
	if (m_autoFit && bounds)
	{
		m_camera.fit(*bounds, aspect());
		m_autoFit = false;
	}
	viewState.camera_T_world = m_camera.camera_T_world();
	// Near and far planes come from the scene and grid bounds, so neither is clipped.
	viewState.projection = m_camera.projection(aspect(), depthBounds(bounds));
	viewState.cameraPosition = m_camera.position();

	gl->glEnable(GL_DEPTH_TEST);
	gl->glDepthFunc(GL_LESS);
	m_grid->draw3D(viewState);
	m_volumeView->render(viewState);
	gl->glDisable(GL_DEPTH_TEST);
	if (m_vertexArray)
		m_vertexArray->release();

	// A QPainter is opened only when some visible overlay has a non-empty size.
	const bool anyOverlay = std::any_of(m_overlays.begin(), m_overlays.end(),
		[](const auto& o) { return o->overlay() && o->overlay()->isVisible() && !o->overlay()->size().isEmpty(); });
	if (anyOverlay)
	{
		QPainter painter(this);
		for (const auto& overlay : m_overlays)
			if (overlay->overlay() && overlay->overlay()->isVisible())
				overlay->overlay()->draw(painter, overlay->area(size()));
	}
	// Counts every frame that gets past the program check.
	++m_frameCount;
	Q_EMIT frameDrawn();
}

GL::PointerEvent ImageView3D::pointerEvent(QMouseEvent* event)
{
	*m_eventState = GL::ViewState();
	m_eventState->camera_T_world = m_camera.camera_T_world();
	m_eventState->projection = m_camera.projection(aspect(), depthBounds(m_volumeView->bounds()));
	m_eventState->cameraPosition = m_camera.position();
	// Logical pixels here, unlike paintGL, to match the mouse positions.
	m_eventState->viewportWidth = width();
	m_eventState->viewportHeight = height();
	GL::PointerEvent pointer;
	pointer.viewState = m_eventState.get();
	pointer.pixel = Eigen::Vector2d(event->localPos().x(), event->localPos().y());
	pointer.ray = m_camera.ray(pointer.pixel, width(), height());
	pointer.button = buttonBits(event->button());
	pointer.buttons = buttonBits(event->buttons());
	pointer.modifiers = modifierBits(event->modifiers());
	return pointer;
}

void ImageView3D::mousePressEvent(QMouseEvent* event)
{
	// Set first so the next move's delta starts here even when an overlay or object takes the
	// press.
	m_lastMouse = event->pos();
	// Reverse order: the overlay added last is tried first.
	for (auto it = m_overlays.rbegin(); it != m_overlays.rend(); ++it)
	{
		InteractiveOverlay& overlay = **it;
		if (overlay.isMovable() && overlay.overlay() && overlay.overlay()->isVisible() &&
			overlay.area(size()).contains(event->pos()))
		{
			m_drag = Drag::Overlay;
			m_dragOverlay = &overlay;
			return;
		}
	}

	GL::PointerEvent pointer = pointerEvent(event);
	// Offer the press to the hit objects, nearest first.
	std::vector<std::pair<double, InteractiveObject*>> hits;
	for (InteractiveObject* object : m_interactiveObjects)
		if (object->isVisible() && object->manipulator())
			if (auto distance = object->glObject()->pick(pointer.ray))
				hits.emplace_back(*distance, object);
	// Nearest first; if its manipulator declines the press, the next hit is asked.
	std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	for (auto& [distance, object] : hits)
		if (object->manipulator()->onPress(*object, pointer))
		{
			m_drag = Drag::Object;
			m_dragObject = object;
			requestUpdate();
			return;
		}

	// When no object accepts: right, middle or Shift+left pans, plain left orbits, and any other
	// button starts no drag.
	const bool pan = event->button() == Qt::RightButton || event->button() == Qt::MiddleButton ||
		(event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
	m_drag = pan ? Drag::Pan : (event->button() == Qt::LeftButton ? Drag::Orbit : Drag::None);
}

void ImageView3D::mouseMoveEvent(QMouseEvent* event)
{
	// Delta in logical pixels since the last press or move.
	const QPoint delta = event->pos() - m_lastMouse;
	m_lastMouse = event->pos();
	switch (m_drag)
	{
		case Drag::Orbit:
			m_camera.orbit(delta.x(), delta.y());
			m_autoFit = false;
			update();
			return;
		case Drag::Pan:
			m_camera.pan(delta.x(), delta.y(), height());
			m_autoFit = false;
			update();
			return;
		case Drag::Overlay:
			m_dragOverlay->moveBy(delta, size());
			update();
			return;
		case Drag::Object:
		{
			GL::PointerEvent pointer = pointerEvent(event);
			m_dragObject->manipulator()->onMove(*m_dragObject, pointer);
			update();
			return;
		}
		case Drag::None: break;
	}
	if (m_interactiveObjects.empty())
		return;
	// Hover: the nearest hit wins, and on equal distance the earlier object is kept.
	GL::PointerEvent pointer = pointerEvent(event);
	InteractiveObject* hovered = nullptr;
	double nearest = 0.0;
	for (InteractiveObject* object : m_interactiveObjects)
		if (object->isVisible() && object->manipulator())
			if (auto distance = object->glObject()->pick(pointer.ray); distance && (!hovered || *distance < nearest))
			{
				hovered = object;
				nearest = *distance;
			}
	bool changed = false;
	// The object left behind is told before the new one; the view repaints only when a manipulator
	// reports a change.
	if (m_hoverObject && m_hoverObject != hovered)
		changed |= m_hoverObject->manipulator()->onHover(*m_hoverObject, pointer, false);
	if (hovered)
		changed |= hovered->manipulator()->onHover(*hovered, pointer, true);
	m_hoverObject = hovered;
	if (changed)
		update();
}

void ImageView3D::mouseReleaseEvent(QMouseEvent* event)
{
	// onRelease reaches only object drags; any button release clears all drag state.
	if (m_drag == Drag::Object && m_dragObject)
	{
		GL::PointerEvent pointer = pointerEvent(event);
		m_dragObject->manipulator()->onRelease(*m_dragObject, pointer);
		update();
	}
	m_drag = Drag::None;
	m_dragObject = nullptr;
	m_dragOverlay = nullptr;
}

void ImageView3D::mouseDoubleClickEvent(QMouseEvent* event)
{
	if (event->button() == Qt::LeftButton)
		fitCameraToScene();
}

void ImageView3D::wheelEvent(QWheelEvent* event)
{
	// One notch (120) comes 15 % closer.
	m_camera.zoom(std::pow(1.15, event->angleDelta().y() / 120.0));
	m_autoFit = false;
	update();
}

void ImageView3D::keyPressEvent(QKeyEvent* event)
{
	// Other keys go to the base class.
	if (event->key() == Qt::Key_F)
		fitCameraToScene();
	else
		QOpenGLWidget::keyPressEvent(event);
}

}  // namespace Kestrova
