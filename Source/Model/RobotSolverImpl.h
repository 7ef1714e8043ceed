#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Host/Core/Expected.h"
#include "Source/Common/ErrorFrontEnd.h"

namespace Kestrova {
namespace Robotics {

class RobotTreeImpl;

/// Names of a chain's (base segment, tip segment): how backends know a chain.
using ChainBounds = std::pair<std::string, std::string>;
/// Linear x, y, z followed by angular x, y, z.
using Twist6d = Eigen::Matrix<double, 6, 1>;
/// Rows linear x, y, z then angular x, y, z; one column per chain joint.
using Jacobian6Xd = Eigen::Matrix<double, 6, Eigen::Dynamic>;

using PoseResult = Utils::Expected<Eigen::Isometry3d, ErrorFrontEnd>;
using PosesResult = Utils::Expected<std::map<std::string, Eigen::Isometry3d>, ErrorFrontEnd>;
using JointsResult = Utils::Expected<Eigen::VectorXd, ErrorFrontEnd>;
using JacobianResult = Utils::Expected<Jacobian6Xd, ErrorFrontEnd>;

/// The numeric backend behind RobotSolver. It knows segments and groups only by
/// name and chains only by their bounds; units and joint orders are those of
/// RobotSolver. Every failure, numeric or a request the tree cannot serve, comes
/// back as the error side of the result; no operation throws for it.
///
/// Backends may be called from several threads at once and guard their own caches.
class RobotSolverImpl
{
public:
	/// The tree is not owned and must outlive the backend.
	explicit RobotSolverImpl(const RobotTreeImpl* tree);
	virtual ~RobotSolverImpl();
	RobotSolverImpl(const RobotSolverImpl&) = delete;
	RobotSolverImpl& operator=(const RobotSolverImpl&) = delete;

	virtual PoseResult segmentFk(const std::string& segment, const Eigen::VectorXd& q) const = 0;
	virtual PosesResult treeFk(const Eigen::VectorXd& q) const = 0;
	virtual JointsResult groupIk(const std::string& group, const std::map<std::string, Eigen::Isometry3d>& targets,
		const std::optional<Eigen::VectorXd>& seed) const = 0;
	virtual PoseResult chainFkPos(const ChainBounds& chain, const Eigen::VectorXd& q, int segmentNumber) const = 0;
	/// Without tolerances the backend's default rule applies.
	virtual JointsResult chainIkPos(const ChainBounds& chain, const Eigen::Isometry3d& target,
		const std::optional<Eigen::VectorXd>& seed, const std::optional<Twist6d>& tolerances) const = 0;
	virtual JointsResult chainIkVel(const ChainBounds& chain, const Twist6d& twist, const Eigen::VectorXd& q) const = 0;
	virtual JacobianResult chainJac(const ChainBounds& chain, const Eigen::VectorXd& q) = 0;
	virtual JointsResult chainCoriolis(const ChainBounds& chain, const Eigen::VectorXd& q, const Eigen::VectorXd& qdot) const = 0;
	virtual JointsResult chainGravity(const ChainBounds& chain, const Eigen::VectorXd& q) const = 0;
	/// See RobotSolver::setPositionIkAttemptBudget.
	virtual void setPositionIkAttemptBudget(int attempts) = 0;

protected:
	const RobotTreeImpl* treeBackend() const { return m_tree; }

private:
	const RobotTreeImpl* m_tree;
};

}  // namespace Robotics
}  // namespace Kestrova
