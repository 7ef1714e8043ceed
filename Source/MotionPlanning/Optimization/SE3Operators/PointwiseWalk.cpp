/*
 * Helpers shared by the pointwise SE3 operators: checking that a walk used up each sequence,
 * passing partitions on, building block-diagonal sparsity patterns and locating the Jacobian
 * values the operators fill.
 */
#include "Source/MotionPlanning/Optimization/SE3Operators/PointwiseWalk.h"

#include "Host/Core/Log.h"

#include <vector>

namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators::PointwiseWalk {

bool finished(std::size_t inputPoints, std::size_t outputPoints, std::size_t walked)
{
	// Each short side is logged separately, so several shortfalls all appear before false is
	// returned.
	bool complete = true;
	if (walked < inputPoints)
	{
		Log::log(Log::Error, "", "inot not completelly smanned");
		complete = false;
	}
	if (walked < outputPoints)
	{
		Log::log(Log::Error, "", "output not arrived");
		complete = false;
	}
	return complete;
}

bool finished(std::size_t inputPoints, std::size_t outputPoints, std::size_t targetPoints, std::size_t walked)
{
	bool complete = finished(inputPoints, outputPoints, walked);
	if (walked < targetPoints)
	{
		Log::log(Log::Error, "", "target not arrived");
		complete = false;
	}
	return complete;
}

void assignPartition(const IntervalPartitionXd& input, IntervalPartitionXd& output)
{
	// With differing sub-interval counts the output keeps its own partition.
	if (input.size() == output.size())
	{
		output = input;
	}
}

SparseMatrix blockDiagonalPattern(std::size_t blocks, int rows, int cols)
{
	const Eigen::Index totalRows = static_cast<Eigen::Index>(blocks) * rows;
	SparseMatrix pattern(totalRows, static_cast<Eigen::Index>(blocks) * cols);
	// Reserving before the inserts avoids reallocation while the pattern is built.
	pattern.reserve(Eigen::VectorXi::Constant(totalRows, cols));
	for (std::size_t block = 0; block < blocks; ++block)
	{
		for (int r = 0; r < rows; ++r)
		{
			for (int c = 0; c < cols; ++c)
			{
				// Explicit zeros keep every block entry stored, so the operators can overwrite the
				// values in place.
				pattern.insert(static_cast<Eigen::Index>(block) * rows + r, static_cast<Eigen::Index>(block) * cols + c) = 0.0;
			}
		}
	}
	pattern.makeCompressed();
	return pattern;
}

double* firstValue(SparseJacobianRef& J)
{
	// outerIndexPtr()[0] is the offset of the first stored entry, from which the operators write
	// consecutively.
	return J.valuePtr() + J.outerIndexPtr()[0];
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization::SE3Operators::PointwiseWalk
