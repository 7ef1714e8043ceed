#pragma once

#include "Host/Algorithms/Algorithm.h"
#include "Host/Config/Parameter.h"

namespace Kestrova {
namespace Robotics {

class RobotStateStream;

/// Carries one robot stream to its management panel, with the switches that
/// decide which parts of the panel exist. Computes nothing; it neither owns nor
/// outlives the stream, which belongs to the data model.
class ManageRobotStreamAlgorithm : public Algorithm
{
public:
	explicit ManageRobotStreamAlgorithm(RobotStateStream* stream);
	explicit ManageRobotStreamAlgorithm(RobotStateStream& stream);
	~ManageRobotStreamAlgorithm() override;

	/// Compatible with exactly one robot stream.
	static bool createCompatible(const DataList& data, Algorithm** algorithm = nullptr);
	void compute() override;

	RobotStateStream* stream() const { return m_stream; }

	/// The "Options" box is placed in the panel.
	Parameter<bool> showOptionsUi{this, "showOptionsUi", true};
	/// The live robot and its "Show Current State" check box exist.
	Parameter<bool> showVisualization{this, "showVisualization", true};
	/// The "Visualization" box is placed in the panel.
	Parameter<bool> showVisualizationUi{this, "showVisualizationUi", true};
	/// The goal panel, its check box and the "Control" box exist (never for a State stream).
	Parameter<bool> showGoalState{this, "showGoalState", true};
	/// The goal is shown at first.
	Parameter<bool> showGoalStateUi{this, "showGoalStateUi", true};
	/// The "Transforms" box exists.
	Parameter<bool> showTransformsUi{this, "showTransformsUi", true};
	/// The robot type's own control box is placed in the panel.
	Parameter<bool> showCustomUi{this, "showCustomUi", true};
	/// The collision-preset chooser exists (never for a State stream).
	Parameter<bool> showCollisionSettingsUi{this, "showCollisionSettingsUi", true};

private:
	RobotStateStream* m_stream;
};

}  // namespace Robotics
}  // namespace Kestrova
