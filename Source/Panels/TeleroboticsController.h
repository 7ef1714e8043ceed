#pragma once

#include <memory>
#include <mutex>

#include <QString>

#include "Host/Gui/DefaultAlgorithmController.h"
#include "Host/Signals/SignalConnection.h"

class QDoubleSpinBox;
class QHBoxLayout;

namespace Kestrova {

class GlPoseGraph;
class ImageView3D;

namespace Robotics {

class TeleroboticsAlgorithm;

/// The panel of teleoperation: the algorithm's parameters, a "Start" button
/// that runs compute, and the latest target pose drawn as a pose graph in the
/// first 3D view.
///
/// Threads: the panel lives on the GUI thread; target poses arrive on the
/// master's data thread and go straight to the pose graph (safe from any
/// thread), at most one every 10 ms. The graph pointer they use is shared with
/// that thread under its own mutex, so closing the panel never races a pose.
class TeleroboticsController : public DefaultAlgorithmController
{
	Q_OBJECT

public:
	explicit TeleroboticsController(TeleroboticsAlgorithm* algorithm);
	~TeleroboticsController() override;

	void init() override;
	GlPoseGraph* poseGraph() const;

private:
	struct Shared;

	TeleroboticsAlgorithm* m_algorithm;
	std::shared_ptr<Shared> m_shared;
	std::shared_ptr<SignalConnection> m_connection;
	ImageView3D* m_view = nullptr;
};

/// A label and the spin box, side by side; the spin box shows 6 decimals. The caller owns the layout.
QHBoxLayout* createHorizontalLayout(const QString& label, QDoubleSpinBox* spinBox);

}  // namespace Robotics
}  // namespace Kestrova
