#pragma once

#include "Source/MotionPlanning/Optimization/FunctionTypes.h"

#include <Eigen/Core>

#include <cstdlib>

namespace PartitionTestSupport {

/// n lengths uniform in [0.5, 2], from the C library's rand.
inline Eigen::VectorXd randomLengths(Eigen::Index n)
{
	Eigen::VectorXd lengths(n);
	for (Eigen::Index i = 0; i < n; ++i)
	{
		lengths[i] = 0.5 + 1.5 * static_cast<double>(std::rand()) / RAND_MAX;
	}
	return lengths;
}

/// [random lengths in [0.5, 2]; values uniform in [-1, 1]].
inline Eigen::VectorXd randomVariables(Eigen::Index nIntervals, Eigen::Index nValues)
{
	Eigen::VectorXd x(nIntervals + nValues);
	x << randomLengths(nIntervals), Eigen::VectorXd::Random(nValues);
	return x;
}

}  // namespace PartitionTestSupport
