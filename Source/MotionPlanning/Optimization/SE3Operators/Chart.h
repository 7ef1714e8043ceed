#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"

#include <Eigen/Geometry>

#include <optional>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

/// SE3::chart as a differentiable function: pose to its six chart coordinates,
/// differentiated in the pose's tangent coordinates [dt; dw].
class Chart : public AbstractFunctionDenseDifferential<Eigen::Isometry3d, Eigen::VectorXd>
{
public:
	Chart();
	~Chart() override;

	Any codomainBufferImpl() const override;
	bool valueImpl(const Eigen::Isometry3d& x, Eigen::Ref<Eigen::VectorXd>& y) const override;
	bool valueAndDifferentialDenseImpl(
		const Eigen::Isometry3d& x, Eigen::Ref<Eigen::VectorXd>& y, DenseJacobianRef& J) const override;

private:
	mutable std::optional<Eigen::MatrixXd> jacobian;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
