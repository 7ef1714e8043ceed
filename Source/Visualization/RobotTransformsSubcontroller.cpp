/*
 * Builds a panel of two transform editors, one for the robot's placement in the world and one for
 * its flange-to-effector transform, and keeps them in step with a robot state stream. Edits go
 * from each editor's matrixChanged signal into the stream and its robot instance (registration) or
 * into the stream's planning-frame interface (TCP). Values come back into the editors only at
 * construction and through updateTransforms. Each editor is disabled while the object it writes to
 * is missing.
 */
#include "Source/Visualization/RobotTransformsSubcontroller.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "Host/Core/Log.h"
#include "Host/Gui/TransformationMatrixWidget.h"
#include "Source/Runtime/RobotControlInterfaces.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotStateStream.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "RobotTransformsSubcontroller";

TransformationMatrixWidget* makeEditor()
{
	// Each editor starts at the identity and has no parent; makeBox's layout reparents it into its
	// group box.
	return new TransformationMatrixWidget(Eigen::Matrix4d::Identity(), nullptr, 0, "World", "Data",
		TransformationMatrixWidget::Types(7), TransformationMatrixWidget::Options(255));
}

QGroupBox* makeBox(const QString& title, QWidget* editor, QWidget* parent)
{
	auto* box = new QGroupBox(title, parent);
	// The layout is installed on the box, so adding the editor reparents it there and the box owns
	// it.
	auto* layout = new QVBoxLayout(box);
	layout->addWidget(editor);
	return box;
}

PlanningFrameInterface* planningFrameInterface(RobotStateStream& stream)
{
	// Null when the stream has no entry under this name or when the entry is of another type.
	const auto it = stream.controlInterfaces.find("PlanningFrameInterface");
	if (it == stream.controlInterfaces.end())
		return nullptr;
	return dynamic_cast<PlanningFrameInterface*>(it->second);
}

}  // namespace

RobotTransformsSubcontroller::RobotTransformsSubcontroller(RobotStateStream* stream, QWidget* parent)
	: QWidget(parent)
	, m_stream(stream)
	, m_registration(makeEditor())
	, m_tcp(makeEditor())
{
	auto* layout = new QVBoxLayout(this);
	layout->addWidget(makeBox(tr("Registration"), m_registration, this));
	layout->addWidget(makeBox(tr("TCP"), m_tcp, this));
	connect(
		m_registration, &TransformationMatrixWidget::matrixChanged, this, &RobotTransformsSubcontroller::onRegistrationEdited);
	connect(m_tcp, &TransformationMatrixWidget::matrixChanged, this, &RobotTransformsSubcontroller::onTcpEdited);
	if (!m_stream || !m_stream->robotInstanceRef())
	{
		// Without an instance neither transform exists: the editors stay at the
		// identity and are disabled until updateTransforms finds one.
		Log::log(Log::Error, logCategory,
			"The robot stream has no robot instance: its registration and TCP cannot be shown or edited. Call "
			"updateTransforms once the stream has its robot.");
		m_registration->setEnabled(false);
		m_tcp->setEnabled(false);
		return;
	}
	m_registration->setMatrix(m_stream->robotInstanceRef()->world_T_base().matrix());
	// Here the TCP is read from the stream itself; updateTransforms reads it from the
	// planning-frame interface instead.
	m_tcp->setMatrix(m_stream->flange_T_effector().matrix());
}

RobotTransformsSubcontroller::~RobotTransformsSubcontroller()
{
	disconnectAll();
}

void RobotTransformsSubcontroller::onRegistrationEdited(const Eigen::Matrix4d& world_T_base)
{
	RobotInstance* instance = m_stream ? m_stream->robotInstanceRef() : nullptr;
	if (!instance)
		return;
	// Equal matrices are not passed on: the stream couples its matrix and the
	// instance's world_T_base both ways, and this keeps them from echoing.
	if (m_stream->matrix() == world_T_base)
		return;
	// The stream's matrix is set before the instance's, so when set_world_T_base emits its change
	// signal synchronously, the stream already holds the new value.
	m_stream->setMatrixToWorld(world_T_base);
	instance->set_world_T_base(Eigen::Isometry3d(world_T_base));
}

void RobotTransformsSubcontroller::onTcpEdited(const Eigen::Matrix4d& flange_T_effector)
{
	PlanningFrameInterface* frames = m_stream ? planningFrameInterface(*m_stream) : nullptr;
	if (!frames)
	{
		// Without the interface an edit has nowhere to go; the editor stays disabled until
		// updateTransforms finds both the interface and an instance.
		m_tcp->setEnabled(false);
		return;
	}
	frames->set_flange_T_effector(Eigen::Isometry3d(flange_T_effector), false);
}

void RobotTransformsSubcontroller::updateTransforms()
{
	if (!m_stream)
		return;
	RobotInstance* instance = m_stream->robotInstanceRef();
	// The registration editor is enabled exactly when there is an instance; a stream that has lost
	// its instance leaves the last matrix shown but not editable.
	m_registration->setEnabled(instance != nullptr);
	if (instance)
		m_registration->setMatrix(instance->world_T_base().matrix());
	else
		Log::log(Log::Error, logCategory, "The RobotStateStream has no instance, can't query registration matrix");

	PlanningFrameInterface* frames = planningFrameInterface(*m_stream);
	if (!frames)
	{
		// A missing interface disables the TCP editor whatever the instance, and its matrix is
		// left as it was.
		m_tcp->setEnabled(false);
		return;
	}
	// The interface's transform is the instance's: without one the editor keeps
	// what it shows.
	m_tcp->setEnabled(instance != nullptr);
	if (instance)
		m_tcp->setMatrix(frames->flange_T_effector().matrix());
}

}  // namespace Robotics
}  // namespace Kestrova
