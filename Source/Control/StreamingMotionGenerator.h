#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace Kestrova {
namespace Robotics {

/// A generator whose goal may change while it runs. Independent of
/// MotionGeneratorBase: an implementation derives from both, and callers reach
/// this interface from the running generator with dynamic_cast. Its calls come
/// from another thread than the one stepping the generator.
template <typename T>
class StreamingMotionGenerator
{
public:
	virtual ~StreamingMotionGenerator() = default;

	/// Replaces the goal; true when it was taken.
	virtual bool updateGoal(const T& goal) = 0;
	/// Brings the motion to rest.
	virtual bool decelerateToZeroVelocity() = 0;
	virtual bool endMotionWhenGoalReached() const = 0;
	virtual bool setEndMotionWhenGoalReached(bool endMotion) const = 0;
};

using StreamingPoseMotionGenerator = StreamingMotionGenerator<Eigen::Isometry3d>;
using StreamingJointMotionGenerator = StreamingMotionGenerator<Eigen::VectorXd>;

}  // namespace Robotics
}  // namespace Kestrova
