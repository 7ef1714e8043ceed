#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionDenseDifferential.h"

#include <Eigen/Geometry>

#include <tuple>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators {

/// Distance of two poses, E(T1, T2) = |t1 - t2|^2 + (3 - tr(R1^T R2))^2. The 12
/// domain coordinates are the tangent coordinates [dt; dw] of T1, then of T2.
class Error : public AbstractFunctionDenseDifferential<std::tuple<Eigen::Isometry3d, Eigen::Isometry3d>, double>
{
public:
	Error();
	~Error() override;

	Any codomainBufferImpl() const override;
	bool valueImpl(DomainArg x, double& y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, double& y, DenseJacobianRef& J) const override;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators
