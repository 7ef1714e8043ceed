#pragma once

#include <memory>

#include <Eigen/Geometry>
#include <QWidget>

#include "Host/Signals/Signal.h"
#include "Host/Signals/SignalReceiver.h"

namespace Kestrova {

class TransformationMatrixWidget;

namespace Robotics {

class Ui_CartesianGoalSubcontroller;

/// The Cartesian goal editor of the goal panel: a transform editor showing the
/// goal pose of the chosen endpoint in the chosen reference frame (millimetres),
/// and a "Set to current" button. It holds no goal of its own: user edits go out
/// through goalMatrixChanged, the button through setToCurrentRequested, and the
/// goal panel shows the goal it adopts through setMatrix, which emits nothing.
///
/// Threads: GUI thread only.
class CartesianGoalSubcontroller : public QWidget, public SignalReceiver
{
	Q_OBJECT

public:
	explicit CartesianGoalSubcontroller(QWidget* parent = nullptr);
	~CartesianGoalSubcontroller() override;

	TransformationMatrixWidget* matrixWidget() const { return m_matrixWidget.get(); }

	/// Emitted once per click of "Set to current".
	Signal<> setToCurrentRequested;
	/// The edited pose ref_T_endpoint (mm), the editor's sixteen entries taken unchanged.
	Signal<Eigen::Isometry3d> goalMatrixChanged;

public Q_SLOTS:
	/// Shows the pose; no signal.
	void setMatrix(const Eigen::Isometry3d& ref_T_endpoint);

private:
	std::unique_ptr<Ui_CartesianGoalSubcontroller> m_ui;
	std::unique_ptr<TransformationMatrixWidget> m_matrixWidget;
};

}  // namespace Robotics
}  // namespace Kestrova
