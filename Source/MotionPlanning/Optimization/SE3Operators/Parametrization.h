#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"

#include <Eigen/Geometry>

#include <optional>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

/// SE3::parametrization as a differentiable function: six chart coordinates to
/// a pose, the Jacobian in the pose's tangent coordinates [dt; dw]. Fails, like
/// the parametrization, for rotation angles of SE3::largestRotationAngle or more.
class Parametrization : public AbstractFunctionDenseDifferential<Eigen::VectorXd, Eigen::Isometry3d>
{
public:
	Parametrization();
	~Parametrization() override;

	Any codomainBufferImpl() const override;
	bool valueImpl(const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Isometry3d& y) const override;
	bool valueAndDifferentialDenseImpl(
		const Eigen::Ref<const Eigen::VectorXd>& x, Eigen::Isometry3d& y, DenseJacobianRef& J) const override;

private:
	mutable std::optional<Eigen::MatrixXd> jacobian;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
