#pragma once

#include <memory>

#include <Eigen/Core>

#include "Source/Control/MotionGenerator.h"
#include "Source/Control/MotionGenerators/CartesianInterpolationMotionGenerator.h"

namespace Kestrova {
namespace Robotics {

/// The straight-line Cartesian motion for robots that take joint set-points
/// only: runs a CartesianInterpolationMotionGenerator and turns each of its
/// poses into joints by inverse kinematics, each solved from the previous cycle's
/// solution (the cycle's joints at the first).
/// When a pose cannot be solved the motion ends at once with an error and the
/// robot holds its current joints.
///
/// Copyable: a copy clones the parameters and the inner generator but starts
/// neither initialised nor stopped.
class CartesianInterpolationJointMotionGenerator : public MotionGenerator<Eigen::VectorXd>
{
public:
	/// parameters: a CartesianInterpolationMotionGenerator::Parameters.
	explicit CartesianInterpolationJointMotionGenerator(std::unique_ptr<MotionGeneratorParametersInterface> parameters);
	CartesianInterpolationJointMotionGenerator(const CartesianInterpolationJointMotionGenerator& other);
	CartesianInterpolationJointMotionGenerator& operator=(const CartesianInterpolationJointMotionGenerator&) = delete;
	~CartesianInterpolationJointMotionGenerator() override;

	/// Planned duration of the inner motion (s).
	double duration() const;

	void step(const ControlIterationInfo& info, MotionGeneratorOutput<Eigen::VectorXd>& output) override;

protected:
	/// The result of the inner generator's init.
	bool initImpl() override;

private:
	CartesianInterpolationMotionGenerator m_inner;
	/// The inner generator's pose of the cycle.
	MotionGeneratorOutput<Eigen::Isometry3d> m_pose;
	/// The last cycle's solution, the start of the next cycle's solve.
	Eigen::VectorXd m_solution;
	bool m_hasSolution = false;
};

}  // namespace Robotics
}  // namespace Kestrova
