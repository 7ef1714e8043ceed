/*
 * Keeps one pose and seven handles that all show it. Each handle's manipulator reports drags to
 * onManipulatorEvent, which dispatches by event type. Move and stop pass the event's matrix to
 * setMatrix. setMatrix stores it under the mutex, copies it to every handle via placeParts, writes
 * it to the data object and asks the view for a frame. init moves the handles between views, show
 * and hide switch their visibility, and configure pushes the arrow length and ball radius into the
 * existing handles.
 */
#include "Host/Render/DataMatrixTransformer.h"

#include "Host/Data/Data.h"
#include "Host/Render/GlInPlaneTransformer.h"
#include "Host/Render/GlRotationTransformer.h"
#include "Host/Render/GlTranslationTransformer.h"
#include "Host/Render/ImageView3D.h"
#include "Host/Render/Interactive.h"

namespace Kestrova {

DataMatrixTransformer::DataMatrixTransformer(Data* data)
	: m_data(data)
{
	// Without a data object the pose stays the identity.
	if (m_data)
		m_matrix = m_data->matrixToWorld();
	// Parts must exist before placeParts gives them the starting pose.
	createParts();
	placeParts();
}

DataMatrixTransformer::~DataMatrixTransformer()
{
	// A null view removes every handle from its view before m_parts is destroyed, so the view
	// keeps no pointer to a destroyed part.
	init(nullptr, false);
}

void DataMatrixTransformer::createParts()
{
	// The push order fixes the order of parts().
	m_parts.push_back(createSphere());
	for (int axis = 0; axis < 3; ++axis)
		m_parts.push_back(createArrow(axis));
	for (int axis = 0; axis < 3; ++axis)
		m_parts.push_back(createRing(axis));
}

std::unique_ptr<InteractiveObject> DataMatrixTransformer::createRing(int axis)
{
	// Each handle pairs its GL object with a manipulator that reports back to this transformer.
	return std::make_unique<Interactive<GlRotationTransformer, TransformerManipulator>>(
		std::make_unique<GlRotationTransformer>(axis), std::make_unique<TransformerManipulator>(this));
}

std::unique_ptr<InteractiveObject> DataMatrixTransformer::createArrow(int axis)
{
	auto arrow = std::make_unique<GlTranslationTransformer>(axis);
	// The length is read once here; later changes reach the arrows only through configure.
	arrow->setLength(m_arrowLength.value());
	return std::make_unique<Interactive<GlTranslationTransformer, TransformerManipulator>>(
		std::move(arrow), std::make_unique<TransformerManipulator>(this));
}

std::unique_ptr<InteractiveObject> DataMatrixTransformer::createSphere()
{
	auto ball = std::make_unique<GlInPlaneTransformer>();
	ball->setRadius(m_ballRadius.value());
	return std::make_unique<Interactive<GlInPlaneTransformer, TransformerManipulator>>(
		std::move(ball), std::make_unique<TransformerManipulator>(this));
}

void DataMatrixTransformer::onManipulatorEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event)
{
	// A null event is ignored.
	if (!event)
		return;
	switch (event->type)
	{
		case TransformerManipulatorEvent::Hover: onHoverEvent(manipulator, event); break;
		case TransformerManipulatorEvent::Start: onStartEvent(manipulator, event); break;
		case TransformerManipulatorEvent::Move: onMoveEvent(manipulator, event); break;
		case TransformerManipulatorEvent::Stop: onStopEvent(manipulator, event); break;
	}
}

void DataMatrixTransformer::init(ImageView3D* view, bool show)
{
	// Removing from the previous view first means a repeated init with the same view does not add
	// the handles twice.
	if (ImageView3D* previous = m_view.load())
		for (auto& part : m_parts)
			previous->removeInteractiveObject(part.get());
	m_view.store(view);
	if (!view)
		return;
	for (auto& part : m_parts)
	{
		// Visibility is set before the handle joins the view.
		part->setVisible(show);
		view->addInteractiveObject(part.get());
	}
	m_shown = show;
}

bool DataMatrixTransformer::show()
{
	ImageView3D* view = m_view.load();
	if (!view)
		return false;
	for (auto& part : m_parts)
		part->setVisible(true);
	m_shown = true;
	view->requestUpdate();
	return true;
}

bool DataMatrixTransformer::hide()
{
	ImageView3D* view = m_view.load();
	if (!view)
		return false;
	for (auto& part : m_parts)
		part->setVisible(false);
	m_shown = false;
	view->requestUpdate();
	return true;
}

void DataMatrixTransformer::configure(const Properties* properties)
{
	// The base reads the new parameter values first, so the loop below applies them.
	Configurable::configure(properties);
	for (auto& part : m_parts)
	{
		// The handle's GL type decides which parameter it takes; rings take neither.
		if (auto* arrow = dynamic_cast<GlTranslationTransformer*>(part->glObject()))
			arrow->setLength(m_arrowLength.value());
		else if (auto* ball = dynamic_cast<GlInPlaneTransformer*>(part->glObject()))
			ball->setRadius(m_ballRadius.value());
	}
}

void DataMatrixTransformer::configuration(Properties* properties) const
{
	Configurable::configuration(properties);
}

void DataMatrixTransformer::onHoverEvent(TransformerManipulator*, TransformerManipulatorEvent*)
{
	if (ImageView3D* view = m_view.load())
		view->requestUpdate();
}

// In the base, a drag changes the pose only on move and stop.
void DataMatrixTransformer::onStartEvent(TransformerManipulator*, TransformerManipulatorEvent*) {}

void DataMatrixTransformer::onMoveEvent(TransformerManipulator*, TransformerManipulatorEvent* event)
{
	if (event)
		setMatrix(event->matrix);
}

void DataMatrixTransformer::onStopEvent(TransformerManipulator*, TransformerManipulatorEvent* event)
{
	if (event)
		setMatrix(event->matrix);
}

void DataMatrixTransformer::setMatrix(const Eigen::Isometry3d& pose)
{
	setMatrix(Eigen::Matrix4d(pose.matrix()));
}

void DataMatrixTransformer::setMatrix(const Eigen::Matrix4d& pose)
{
	{
		// The lock covers only the write: placeParts reads back through matrix(), which locks the
		// same non-recursive mutex again.
		std::lock_guard<std::mutex> lock(m_mutex);
		m_matrix = pose;
	}
	placeParts();
	// The data object is updated after the handles.
	if (m_data)
		m_data->setMatrixToWorld(pose);
}

Eigen::Matrix4d DataMatrixTransformer::matrix() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_matrix;
}

TransformerManipulator* DataMatrixTransformer::manipulatorOf(InteractiveObject* part) const
{
	// Returns null for a part this transformer does not own, or for a manipulator that is not a
	// TransformerManipulator.
	for (const auto& own : m_parts)
		if (own.get() == part)
			return dynamic_cast<TransformerManipulator*>(own->manipulator());
	return nullptr;
}

void DataMatrixTransformer::placeParts()
{
	// A copy taken under the lock, so a concurrent setMatrix cannot change the pose partway
	// through the loop.
	const Eigen::Matrix4d pose = matrix();
	for (auto& part : m_parts)
		part->setMatrix(pose);
	// requestUpdate may be called from any thread; the view outlives the
	// transformer's binding to it.
	if (ImageView3D* view = m_view.load())
		view->requestUpdate();
}

}  // namespace Kestrova
