/*
 * Implements the vector specialisation's raw-array entry points and the finite-difference Jacobian
 * check. Each raw entry validates pointers and sizes with arraysFit, wraps the C arrays in Eigen
 * maps and forwards them to the counted, timed typed front ends of the template layer. Those front
 * ends dispatch to the derived dense or sparse implementation. The check evaluates the value nine
 * times per domain coordinate through the same front end, then compares the result against one
 * analytic dense evaluation.
 */
#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToRm.h"

#include "Host/Core/Log.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace Kestrova::Robotics::MotionPlanning::Optimization {

// Explicit instantiation paired with the header's extern declaration, so the typed vector layer is
// compiled in this unit.
template class AbstractFunctionTpl<Eigen::VectorXd, Eigen::VectorXd>;

namespace {

// A null pointer passes only for an empty array; e.g. n = 0 with a null x fits, but n = 2 with a
// null x does not.
bool arraysFit(const double* x, int n, const double* y, int m, int domainDimension, int codomainDimension)
{
	return n >= 0 && m >= 0 && (x || n == 0) && (y || m == 0) && fitsDimension(n, domainDimension) &&
		fitsDimension(m, codomainDimension);
}

// Weights of the eighth-order central difference for offsets -4 .. 4 (times 1/h).
constexpr std::array<double, 9> centralDifferenceWeights{
	1.0 / 280.0, -4.0 / 105.0, 1.0 / 5.0, -4.0 / 5.0, 0.0, 4.0 / 5.0, -1.0 / 5.0, 4.0 / 105.0, -1.0 / 280.0};

// Reported rows are those whose (relative) error exceeds this, whatever the tolerance.
constexpr double reportThreshold = 5e-4;

// Writes only when the log accepts error messages.
void logError(const std::string& text)
{
	if (Log::isAccepted(Log::Error, ""))
	{
		Log::log(Log::Error, "", text);
	}
}

}  // namespace

Any AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>::codomainBufferImpl() const
{
	// A negative dimension is clamped to 0 so the zero vector is never sized negatively.
	return Any(Eigen::VectorXd(Eigen::VectorXd::Zero(std::max(codomainDimension(), 0))));
}

bool AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>::value(const double* x, int n, double* y, int m) const
{
	if (!arraysFit(x, n, y, m, domainDim, codomainDim))
	{
		return false;
	}
	const Eigen::Ref<const Eigen::VectorXd> point(Eigen::Map<const Eigen::VectorXd>(x, n));
	Eigen::Ref<Eigen::VectorXd> result(Eigen::Map<Eigen::VectorXd>(y, m));
	// Going through the typed front end counts and times each raw call as one value evaluation.
	return Tpl::value(point, result);
}

bool AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>::valueAndDifferential(
	const double* x, int n, double* y, int m, double* jac) const
{
	// A null jac is accepted only when the Jacobian has no entries, that is, when n or m is 0.
	if (!arraysFit(x, n, y, m, domainDim, codomainDim) || (!jac && n > 0 && m > 0))
	{
		return false;
	}
	const Eigen::Ref<const Eigen::VectorXd> point(Eigen::Map<const Eigen::VectorXd>(x, n));
	Eigen::Ref<Eigen::VectorXd> result(Eigen::Map<Eigen::VectorXd>(y, m));
	// Outer stride n places row i at jac + i * n.
	DenseJacobianRef jacobian(DenseJacobianMap(jac, m, n, Eigen::OuterStride<>(n)));
	return Tpl::valueAndDifferential(point, result, jacobian);
}

bool AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>::valueAndDifferential(
	const double* x, int n, double* y, int m, double* values, int* outerIndex, int* innerIndices, int nonZeros) const
{
	// nonZeros is the length of values and innerIndices; with zero entries, both may be null.
	if (!arraysFit(x, n, y, m, domainDim, codomainDim) || nonZeros < 0 || (nonZeros > 0 && (!values || !innerIndices)))
	{
		return false;
	}
	// Without row starts only a single row is well defined: it holds every entry.
	int singleRowStarts[2] = {0, nonZeros};
	if (!outerIndex)
	{
		if (m != 1)
		{
			return false;
		}
		outerIndex = singleRowStarts;
	}
	// outerIndex must hold m + 1 entries, and only its two ends are checked; e.g. m = 2, nonZeros
	// = 5 needs outerIndex[0] = 0 and outerIndex[2] = 5.
	if (outerIndex[0] != 0 || outerIndex[m] != nonZeros)
	{
		return false;
	}
	const Eigen::Ref<const Eigen::VectorXd> point(Eigen::Map<const Eigen::VectorXd>(x, n));
	Eigen::Ref<Eigen::VectorXd> result(Eigen::Map<Eigen::VectorXd>(y, m));
	// The callee's writes reach the caller's values array through this map.
	SparseJacobianMap map(m, n, nonZeros, outerIndex, innerIndices, values);
	SparseJacobianRef jacobian(map);
	return Tpl::valueAndDifferential(point, result, jacobian);
}

bool AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>::finiteDifferenceDifferentialCheck(
	Eigen::Ref<const Eigen::VectorXd> point, double h, double tolerance, bool report) const
{
	const int n = domainDimension();
	// A negative codomain dimension is treated as 0 rows.
	const int m = std::max(codomainDimension(), 0);
	// Unlike the raw entries, this requires exactly n entries; a size of 0 is refused when n > 0.
	if (point.size() != n)
	{
		logError("The input vector is not of the right size");
		return false;
	}

	DenseMatrix numerical = DenseMatrix::Zero(m, n);
	Eigen::VectorXd workingPoint = point;
	Eigen::VectorXd result(m);
	// The views are bound once, so later writes to workingPoint and result are seen through them
	// without rebuilding.
	const Eigen::Ref<const Eigen::VectorXd> workingView(workingPoint);
	Eigen::Ref<Eigen::VectorXd> resultView(result);
	for (int column = 0; column < n; ++column)
	{
		for (int offset = -4; offset <= 4; ++offset)
		{
			// Shifts one coordinate by k * h for k = -4 .. 4; e.g. h = 1e-3 samples from x_j -
			// 0.004 to x_j + 0.004. Weight index offset + 4 maps -4 to 0.
			workingPoint[column] = point[column] + offset * h;
			if (!Tpl::value(workingView, resultView))
			{
				logError("Failed to compute the value");
				return false;
			}
			// Adds w_k f(x + k h e_j) / h to column j; the weight for k = 0 is zero, so the centre
			// sample contributes nothing.
			numerical.col(column) += result * (centralDifferenceWeights[offset + 4] / h);
		}
		// Restores the coordinate so each later column is differentiated at the original point.
		workingPoint[column] = point[column];
	}

	DenseMatrix analytic = DenseMatrix::Zero(m, n);
	DenseJacobianRef analyticView(analytic);
	// resultView is overwritten here, and its value is not compared.
	if (!Tpl::valueAndDifferential(point, resultView, analyticView))
	{
		logError("Failed to compute the differential");
		return false;
	}

	// An empty matrix counts as size 0, so maxCoeff never runs on it.
	auto largestAbsolute = [](const auto& matrix) { return matrix.size() == 0 ? 0.0 : matrix.cwiseAbs().maxCoeff(); };
	const double error = largestAbsolute(analytic - numerical);
	const double analyticSize = largestAbsolute(analytic);
	const double numericalSize = largestAbsolute(numerical);
	bool agrees;
	// Uses an absolute test when either Jacobian's largest entry is below the tolerance, and a
	// relative one otherwise. With a positive tolerance, neither divisor can then be zero. E.g.
	// tolerance 1e-6, both sizes 10 and error 1e-6 give a relative error of 1e-7, which agrees.
	if (tolerance > analyticSize || tolerance > numericalSize)
	{
		agrees = error < tolerance;
	}
	else
	{
		agrees = std::max(error / numericalSize, error / analyticSize) < tolerance;
	}

	if (!agrees && report)
	{
		const Eigen::IOFormat rowFormat(4, 0, ", ", ",\\\n", "[", "]", "[", "]");
		for (int row = 0; row < m; ++row)
		{
			double rowError = largestAbsolute(analytic.row(row) - numerical.row(row));
			const double rowAnalytic = largestAbsolute(analytic.row(row));
			const double rowNumerical = largestAbsolute(numerical.row(row));
			// A row switches to relative error only when both of its largest entries reach the
			// tolerance.
			if (!(rowAnalytic < tolerance) && !(rowNumerical < tolerance))
			{
				rowError = std::max(rowError / rowNumerical, rowError / rowAnalytic);
			}
			// Only the first row over the threshold is logged, because of the break below.
			if (rowError > reportThreshold)
			{
				std::ostringstream text;
				text << "Error at row " << row << " with maximum relative error " << rowError
					 << "\n Ground value: the one computed with the numerical diff\n"
					 << numerical.row(row).format(rowFormat) << "\nTest value, the one computed by our function\n"
					 << analytic.row(row).format(rowFormat);
				logError(text.str());
				break;
			}
		}
	}
	// Disagreement is returned even if no row exceeds reportThreshold, so a report may log
	// nothing.
	return agrees;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
