#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

#include "Host/Data/DataComponent.h"

namespace Kestrova {
namespace Robotics {

class RobotInstance;

/// The joint positions of a robot trajectory, attached to the tracking sequence
/// of its flange poses (one joint vector per pose, in order).
class JointTrajectoryDataComponent : public DataComponent<JointTrajectoryDataComponent>
{
public:
	JointTrajectoryDataComponent() = default;
	JointTrajectoryDataComponent(const RobotInstance* instance, const std::vector<Eigen::VectorXd>& jointPositions)
		: m_instance(instance)
		, m_jointPositions(jointPositions)
	{
	}

	std::string id() const override { return "JointPositionDataComponent"; }

	/// The robot the positions belong to; not owned, may be null.
	const RobotInstance* robotInstance() const { return m_instance; }
	const std::vector<Eigen::VectorXd>& jointPositions() const { return m_jointPositions; }

	bool operator==(const JointTrajectoryDataComponent& other) const
	{
		return m_instance == other.m_instance && m_jointPositions == other.m_jointPositions;
	}

private:
	const RobotInstance* m_instance = nullptr;
	std::vector<Eigen::VectorXd> m_jointPositions;
};

}  // namespace Robotics
}  // namespace Kestrova
