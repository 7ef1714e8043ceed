/*
 * Shows a stream's live robot in a 3D view, with a base coordinate-system glyph and a TCP point
 * switched by two check boxes. The constructor builds the form and creates the robot visualisation
 * from the stream's last state or the instance's neutral one. It then adds the glyphs, connects to
 * the instance's transform signals and finally connects to the stream. Stream states pass a time
 * throttle on the publishing thread and wait in m_pendingStates. applyPendingStates then shows
 * them on the GUI thread through m_handOver, moving both the robot and the TCP point.
 */
#include "Source/Visualization/RobotVisualizationSubcontroller.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "Host/Core/Log.h"
#include "Host/Data/StreamData.h"
#include "Host/Render/GlVolumeView.h"
#include "Host/Render/ImageView3D.h"
#include "Source/Common/ReferenceFrame.h"
#include "Source/Runtime/RobotInstance.h"
#include "Source/Runtime/RobotState.h"
#include "Source/Runtime/RobotStateStream.h"
#include "Source/Runtime/RobotStateStreamData.h"
#include "Source/Visualization/RobotVisualization.h"

namespace Kestrova {
namespace Robotics {

namespace {

const std::string logCategory = "RobotVisualizationSubcontroller";

/// The robot is redrawn at most once per this period; states in between are dropped.
constexpr std::chrono::nanoseconds minimumUpdatePeriod{10'000'000};

}  // namespace

RobotVisualizationSubcontroller::RobotVisualizationSubcontroller(
	RobotStateStream* stream, ImageView3D* view, QWidget* parent, Progress* progress)
	: QWidget(parent)
	, m_stream(stream)
	, m_view(view)
	, m_clock([] { return std::chrono::steady_clock::now(); })
{
	// The form is built first, so the check boxes exist even in a panel without stream or
	// instance.
	buildForm();
	if (!m_stream || !m_stream->robotInstance())
	{
		Log::log(Log::Error, logCategory, "no stream provided");
		return;
	}
	const std::shared_ptr<RobotInstance> instance = m_stream->robotInstance();

	// The stream's last state is preferred, so the robot appears where it was last reported rather
	// than in the neutral pose.
	if (const auto last = m_stream->lastRobotState())
		m_robotVisualization = std::make_shared<RobotVisualization>(*last, progress);
	else
		m_robotVisualization = std::make_shared<RobotVisualization>(RobotState(instance), progress);
	if (m_view)
		m_robotVisualization->setOutputView(m_view->volumeView());
	// The meshes are posed before they are added to the view.
	m_robotVisualization->draw(false);
	m_robotVisualization->show();

	auto glyph = std::make_unique<GlCoordinateSystem>();
	glyph->setScaling(100.0);
	// The glyph and the point take their initial visibility from the check boxes, which buildForm
	// leaves unchecked.
	glyph->setVisible(m_checkBoxCoordSystem->isChecked());
	glyph->setMatrix(instance->world_T_base().matrix());
	m_baseCoordinateSystem = std::make_unique<Interactive<GlCoordinateSystem, Manipulator>>(std::move(glyph));
	connect(m_checkBoxCoordSystem, &QCheckBox::stateChanged, this, &RobotVisualizationSubcontroller::onStateChanged);

	m_tcpPoint = std::make_unique<Interactive<GlPoint, Manipulator>>();
	m_tcpPoint->setVisible(m_checkBoxTcp->isChecked());
	if (m_view)
	{
		m_view->addInteractiveObject(m_baseCoordinateSystem.get());
		m_view->addInteractiveObject(m_tcpPoint.get());
		// Recorded so that the destructor removes only objects that were actually added to a view.
		m_glyphsAdded = true;
	}
	// Placed at once when the stream has a last state; otherwise the point stays unplaced until a
	// state is applied.
	onFlange_T_EffectorChanged(instance->flange_T_effector());

	instance->flange_T_effectorChanged.connect(
		this, [this](const std::optional<Eigen::Isometry3d>& value) { onFlange_T_EffectorChanged(value); });
	connect(m_checkBoxTcp, &QCheckBox::toggled, this, [this](bool checked) {
		m_tcpPoint->setVisible(checked);
		if (m_view)
			m_view->requestUpdate();
	});
	// The visualisation also redraws itself, forced, on this signal; here the glyph follows the
	// base and the TCP point is placed again with the current override.
	instance->world_T_baseChanged.connect(this, [this](const Eigen::Isometry3d& world_T_base) {
		m_baseCoordinateSystem->setMatrix(world_T_base.matrix());
		m_robotVisualization->draw(false);
		onFlange_T_EffectorChanged(m_stream->robotInstance()->flange_T_effector());
	});
	// The stream is connected last, so onStreamData never runs on a half-built panel.
	m_stream->signalOutput.connect(this, [this](std::shared_ptr<const StreamData> data) { onStreamData(std::move(data)); });
}

RobotVisualizationSubcontroller::~RobotVisualizationSubcontroller()
{
	// Wake-ups already posted are dropped; no stream or instance handler runs (or
	// posts) once disconnectAll returns.
	m_handOver.close();
	disconnectAll();
	{
		std::lock_guard<std::mutex> lock(m_pendingStatesMutex);
		// States still queued are dropped; with the hand-over closed, applyPendingStates cannot be
		// reached any more.
		m_pendingStates.clear();
	}
	// The view holds raw pointers to the glyphs, so they leave it before they are destroyed.
	if (m_glyphsAdded && m_view)
	{
		m_view->removeInteractiveObject(m_baseCoordinateSystem.get());
		m_view->removeInteractiveObject(m_tcpPoint.get());
	}
	m_tcpPoint.reset();
	m_baseCoordinateSystem.reset();
	// Released last; when this is the last owner, the visualisation's destructor hides its meshes.
	m_robotVisualization.reset();
}

void RobotVisualizationSubcontroller::buildForm()
{
	if (objectName().isEmpty())
		setObjectName("RobotVisualizationSubcontroller");
	resize(218, 70);
	setWindowTitle(tr("Form"));
	m_verticalLayout = new QVBoxLayout(this);
	m_verticalLayout->setObjectName("verticalLayout");
	m_checkBoxCoordSystem = new QCheckBox(tr("Base Coordinate System"), this);
	m_checkBoxCoordSystem->setObjectName("checkBox_coordSystem");
	m_verticalLayout->addWidget(m_checkBoxCoordSystem);
	m_checkBoxTcp = new QCheckBox(tr("Tool Center Point (TCP)"), this);
	m_checkBoxTcp->setObjectName("checkBox_tcp");
	m_verticalLayout->addWidget(m_checkBoxTcp);
	QMetaObject::connectSlotsByName(this);
}

void RobotVisualizationSubcontroller::showAll()
{
	if (m_robotVisualization)
		m_robotVisualization->show();
	show();
}

void RobotVisualizationSubcontroller::hideAll()
{
	if (m_robotVisualization)
		m_robotVisualization->hide();
	hide();
}

void RobotVisualizationSubcontroller::onStateChanged(int state)
{
	if (m_baseCoordinateSystem)
	{
		// Any non-zero state, partially checked included, shows the glyph; changed is emitted even
		// when there is no glyph.
		m_baseCoordinateSystem->setVisible(state != 0);
		if (m_view)
			m_view->requestUpdate();
	}
	Q_EMIT changed();
}

void RobotVisualizationSubcontroller::setClock(Clock clock)
{
	// An empty function is ignored, and the current clock stays in use.
	if (clock)
		m_clock = std::move(clock);
}

void RobotVisualizationSubcontroller::onStreamData(std::shared_ptr<const StreamData> data)
{
	const auto* robotData = dynamic_cast<const RobotStateStreamData*>(data.get());
	if (!robotData || !robotData->robotState)
		return;
	const auto now = m_clock();
	// Example: after a state accepted at t, one at t + 10 ms is dropped (the test is <=) and one
	// at t + 10.5 ms is accepted and becomes the new t; m_lastUpdate starts at the clock's zero
	// point.
	if (now - m_lastUpdate <= minimumUpdatePeriod)
		return;
	m_lastUpdate = now;
	// This runs on the publishing thread inside the stream's lock: the GL objects
	// and the visualisation are changed on the GUI thread.
	{
		std::lock_guard<std::mutex> lock(m_pendingStatesMutex);
		m_pendingStates.push_back(robotData->robotState);
	}
	// One post per accepted state; the first to run drains the whole queue, so later ones may find
	// it empty and return at once.
	m_handOver.post([this] { applyPendingStates(); });
}

void RobotVisualizationSubcontroller::applyPendingStates()
{
	while (true)
	{
		std::shared_ptr<const RobotState> state;
		{
			std::lock_guard<std::mutex> lock(m_pendingStatesMutex);
			if (m_pendingStates.empty())
				return;
			// The lock is held only for the pop, so the publishing thread is never kept waiting
			// while a state is shown.
			state = std::move(m_pendingStates.front());
			m_pendingStates.pop_front();
		}
		applyState(*state);
	}
}

void RobotVisualizationSubcontroller::applyState(const RobotState& state)
{
	if (!m_robotVisualization || !m_stream || !m_stream->robotInstance())
		return;
	// The robot is posed from the queued state; the TCP point combines that state with the
	// instance's current override.
	m_robotVisualization->setRobotState(state);
	placeTcpPoint(state, m_stream->robotInstance()->flange_T_effector());
	if (m_view)
		m_view->requestUpdate();
}

void RobotVisualizationSubcontroller::onFlange_T_EffectorChanged(const std::optional<Eigen::Isometry3d>& flange_T_effector)
{
	if (!m_stream || !m_tcpPoint)
		return;
	// The stream's last state can be newer than the state the robot currently shows.
	const auto last = m_stream->lastRobotState();
	if (!last)
		return;
	placeTcpPoint(*last, flange_T_effector);
	if (m_view)
		m_view->requestUpdate();
}

void RobotVisualizationSubcontroller::placeTcpPoint(
	const RobotState& state, const std::optional<Eigen::Isometry3d>& flange_T_effector)
{
	if (!m_tcpPoint)
		return;
	// A state with no flange pose leaves the point where it was.
	const auto world_T_flange = state.world_T_refFrame(ReferenceFrame::Flange);
	if (!world_T_flange)
		return;
	// Without an override the point is the flange itself. Example: a flange at (0, 0, 500),
	// unrotated, with an override translating by (0, 0, 100) puts the point at (0, 0, 600).
	const Eigen::Isometry3d world_T_tcp = *world_T_flange * flange_T_effector.value_or(Eigen::Isometry3d::Identity());
	m_tcpPoint->object()->setPoint(world_T_tcp.translation());
}

}  // namespace Robotics
}  // namespace Kestrova
