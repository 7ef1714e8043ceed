#pragma once

#include "Source/MotionPlanning/IntervalPartitionXd.h"
#include "Source/MotionPlanning/Optimization/FunctionTypes.h"

#include <cstddef>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators::PointwiseWalk {

/// The pointwise operators walk input and output points together and stop when
/// either runs out. True when every sequence was used up exactly; otherwise the
/// sides left over are reported in the log.
bool finished(std::size_t inputPoints, std::size_t outputPoints, std::size_t walked);
/// As finished, with the target poses of ErrorToPolynomial as a third sequence.
bool finished(std::size_t inputPoints, std::size_t outputPoints, std::size_t targetPoints, std::size_t walked);

/// Gives the output the input's partition when both have as many sub-intervals,
/// so the output's storage keeps matching its partition; a differing count shows
/// up in the walk.
void assignPartition(const IntervalPartitionXd& input, IntervalPartitionXd& output);

/// Explicit zeros in blocks of rows x cols along the diagonal, block i at (i*rows, i*cols).
SparseMatrix blockDiagonalPattern(std::size_t blocks, int rows, int cols);

/// First value of the stored entries of J, which the pointwise operators fill in pattern order.
double* firstValue(SparseJacobianRef& J);

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators::PointwiseWalk
