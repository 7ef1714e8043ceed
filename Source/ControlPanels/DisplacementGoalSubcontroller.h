#pragma once

#include <memory>

#include <Eigen/Geometry>
#include <QWidget>

#include "Host/Signals/Signal.h"
#include "Source/Common/ReferenceFrame.h"

namespace Kestrova {
namespace Robotics {

class Ui_DisplacementGoalSubcontroller;

/// The "Displacement" page of the goal panel: a translation along one axis and a
/// rotation about one axis, each meant in a reference frame of its own. Every
/// change of any control publishes the whole record through displacementChanged;
/// the goal panel applies it to the chosen endpoint's current pose. The page
/// knows nothing about robots and holds no state besides its controls.
///
/// Threads: GUI thread only.
class DisplacementGoalSubcontroller : public QWidget
{
public:
	struct Displacement
	{
		/// Rotation from the rotation controls, translation (mm) from the translation controls.
		Eigen::Isometry3d transform = Eigen::Isometry3d::Identity();
		/// The frame along whose axes the translation is meant.
		ReferenceFrame translationFrame = ReferenceFrame::World;
		/// The frame in which the rotation axis is given.
		ReferenceFrame rotationFrame = ReferenceFrame::World;
	};

	explicit DisplacementGoalSubcontroller(QWidget* parent = nullptr);
	~DisplacementGoalSubcontroller() override;

	/// Reads all six controls and emits displacementChanged once.
	void onDisplacementChanged() const;

	Signal<Displacement> displacementChanged;

private:
	std::unique_ptr<Ui_DisplacementGoalSubcontroller> m_ui;
};

}  // namespace Robotics
}  // namespace Kestrova
