#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

#include "Host/Data/DataComponent.h"

namespace Kestrova {
namespace Robotics {

class RobotInstance;

/// The joint positions of a robot trajectory, attached to the tracking sequence
/// of its flange poses (one joint vector per pose, in order). Stored as
/// "numPositions", "numJoints" (the first vector's length) and one sub-block
/// per vector, named by its index, holding one parameter per joint.
///
/// A plain value; used on one thread at a time.
class JointTrajectoryDataComponent : public DataComponent<JointTrajectoryDataComponent>
{
public:
	JointTrajectoryDataComponent() = default;
	JointTrajectoryDataComponent(const RobotInstance* instance, const std::vector<Eigen::VectorXd>& jointPositions)
		: m_instance(instance)
		, m_jointPositions(jointPositions)
	{}

	std::string id() const override { return "JointPositionDataComponent"; }

	/// The robot the positions belong to; not owned, may be null, never read here.
	const RobotInstance* robotInstance() const { return m_instance; }
	const std::vector<Eigen::VectorXd>& jointPositions() const { return m_jointPositions; }

	/// Writes nothing of its own for an empty component.
	void configuration(Properties* properties) const override;
	/// Rebuilds the positions when both counts are present; a block that lacks
	/// an entry the counts promise is refused (logged) and changes nothing.
	void configure(const Properties* properties) override;

	/// Same number of vectors, same lengths, exactly equal elements (a NaN never
	/// equals); the robot instance is not compared.
	bool operator==(const JointTrajectoryDataComponent& other) const;

private:
	const RobotInstance* m_instance = nullptr;
	std::vector<Eigen::VectorXd> m_jointPositions;
};

}  // namespace Robotics
}  // namespace Kestrova
