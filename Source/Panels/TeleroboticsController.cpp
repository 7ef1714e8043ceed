/*
 * Shows the teleoperation algorithm's target pose as a red pose graph in the first 3D view. The
 * graph and the time of its last update live in a Shared block. The controller owns that block,
 * and the target signal's handler reaches it only weakly, so the handler never uses a destroyed
 * controller. Every access to the graph takes the block's mutex. init replaces any earlier graph
 * and adds the new one to the view; the destructor disconnects, then takes the graph out and
 * removes it from the view.
 */
#include "Source/Panels/TeleroboticsController.h"

#include <chrono>

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Host/Gui/DisplayWidgetMulti.h"
#include "Host/Plugin/ApplicationController.h"
#include "Host/Render/GlPoseGraph.h"
#include "Host/Render/ImageView3D.h"
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"

namespace Kestrova {
namespace Robotics {
namespace {

/// Targets closer together than this replace each other without redrawing.
constexpr std::chrono::milliseconds minimumUpdateInterval(10);

}  // namespace

struct TeleroboticsController::Shared
{
	std::mutex mutex;
	std::unique_ptr<GlPoseGraph> graph;
	std::chrono::steady_clock::time_point lastUpdate;
};

TeleroboticsController::TeleroboticsController(TeleroboticsAlgorithm* algorithm)
	: DefaultAlgorithmController(algorithm, "", true, false)
	, m_algorithm(algorithm)
	, m_shared(std::make_shared<Shared>())
{
	std::weak_ptr<Shared> weak = m_shared;
	m_connection = m_algorithm->signalTargetPose.connect([weak](Eigen::Matrix4d target) {
		// Once the controller is gone the lock fails and the target is dropped.
		auto shared = weak.lock();
		if (!shared)
			return;
		std::lock_guard<std::mutex> lock(shared->mutex);
		const auto now = std::chrono::steady_clock::now();
		// There is no graph before init. A target within 10 ms of the last drawn one is dropped:
		// one 3 ms later is skipped, one 12 ms later is drawn.
		if (!shared->graph || now - shared->lastUpdate < minimumUpdateInterval)
			return;
		shared->lastUpdate = now;
		shared->graph->setPoses({target});
	});
}

TeleroboticsController::~TeleroboticsController()
{
	m_connection->disconnect();
	std::unique_ptr<GlPoseGraph> graph;
	{
		std::lock_guard<std::mutex> lock(m_shared->mutex);
		// The graph is moved out under the lock, so a handler running now cannot use it while it
		// is removed from the view.
		graph = std::move(m_shared->graph);
	}
	if (graph && m_view)
		m_view->removeObject(graph.get());
}

void TeleroboticsController::init()
{
	DefaultAlgorithmController::init();
	if (computeButton())
		computeButton()->setText("Start");
	auto graph = std::make_unique<GlPoseGraph>();
	graph->setVisible(true);
	graph->setColor(Eigen::Vector3d(1, 0, 0));
	DisplayWidgetMulti* display = applicationController() ? applicationController()->display() : nullptr;
	ImageView3D* view = display ? display->view3D(0) : nullptr;
	std::unique_ptr<GlPoseGraph> previous;
	{
		std::lock_guard<std::mutex> lock(m_shared->mutex);
		previous = std::move(m_shared->graph);
		m_shared->graph = std::move(graph);
		if (view)
			view->addObject(m_shared->graph.get());
	}
	// The earlier graph is removed from the view it was added to, which may differ from the new
	// one.
	if (previous && m_view)
		m_view->removeObject(previous.get());
	m_view = view;
}

GlPoseGraph* TeleroboticsController::poseGraph() const
{
	std::lock_guard<std::mutex> lock(m_shared->mutex);
	return m_shared->graph.get();
}

QHBoxLayout* createHorizontalLayout(const QString& label, QDoubleSpinBox* spinBox)
{
	auto* layout = new QHBoxLayout();
	layout->addWidget(new QLabel(label));
	// Six decimals are set on every spin box passed in; the label is parented once the layout is
	// installed on a widget.
	spinBox->setDecimals(6);
	layout->addWidget(spinBox);
	return layout;
}

}  // namespace Robotics
}  // namespace Kestrova
