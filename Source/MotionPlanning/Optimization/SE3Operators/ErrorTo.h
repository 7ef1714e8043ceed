#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"

#include <Eigen/Geometry>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

/// Distance of a pose to a fixed target, Error(target, T), differentiated in the
/// tangent coordinates [dt; dw] of T.
class ErrorTo : public AbstractFunctionDenseDifferential<Eigen::Isometry3d, double>
{
public:
	explicit ErrorTo(Eigen::Isometry3d target);
	~ErrorTo() override;

	Any codomainBufferImpl() const override;
	bool valueImpl(const Eigen::Isometry3d& x, double& y) const override;
	bool valueAndDifferentialDenseImpl(const Eigen::Isometry3d& x, double& y, DenseJacobianRef& J) const override;

private:
	Eigen::Isometry3d target;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
