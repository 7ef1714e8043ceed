#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionTpl.h"

#include <Eigen/Core>

#include <type_traits>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// A differentiable function from Domain to Codomain; the base of every function
/// of the library, directly or through AbstractFunctionDenseDifferential and
/// AbstractFunctionSparseDifferential. The vector pairs have their own
/// specialisations in AbstractFunctionRnToRm.h and AbstractFunctionRnToR.h.
template <typename Domain, typename Codomain>
class AbstractFunction : public AbstractFunctionTpl<Domain, Codomain>
{
	static_assert(!(std::is_same_v<Domain, Eigen::VectorXd> &&
					  (std::is_same_v<Codomain, Eigen::VectorXd> || std::is_same_v<Codomain, double>)),
		"Include AbstractFunctionRnToRm.h or AbstractFunctionRnToR.h for functions on vectors");

public:
	using AbstractFunctionTpl<Domain, Codomain>::AbstractFunctionTpl;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
