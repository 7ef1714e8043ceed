/*
 * Implements the scalar specialisation by mapping each vector-layer operation onto the scalar
 * hooks valueDoubleImpl and valueAndDifferentialDenseDoubleImpl, which read or write entry 0 of
 * the codomain vector. Type-erased calls reach valueImpl or the dense and sparse impls. The scalar
 * entries at the end call the hooks directly, bypassing the typed front ends. Sparse requests
 * reuse the dense hook through a dense view of J's value array.
 */
#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToR.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

// Fixes the codomain dimension at 1 through the vector base.
AbstractFunction<Eigen::VectorXd, double>::AbstractFunction(int domainDimension)
	: Vector(domainDimension, 1)
{}

DifferentialType AbstractFunction<Eigen::VectorXd, double>::differentialType() const
{
	return Dense;
}

SparseMatrix AbstractFunction<Eigen::VectorXd, double>::differentialSparsityStructure() const
{
	return fullSparsityPattern(1, domainDimension());
}

Any AbstractFunction<Eigen::VectorXd, double>::codomainBufferImpl() const
{
	return Any(1.0);
}

bool AbstractFunction<Eigen::VectorXd, double>::valueImpl(DomainArg x, CodomainArg y) const
{
	// An empty codomain view has no entry 0 to write, so the call fails instead of indexing past
	// the end.
	if (y.size() < 1)
	{
		return false;
	}
	return valueDoubleImpl(x, y[0]);
}

bool AbstractFunction<Eigen::VectorXd, double>::valueAndDifferentialDenseImpl(
	DomainArg x, CodomainArg y, DenseJacobianRef& J) const
{
	if (y.size() < 1)
	{
		return false;
	}
	return valueAndDifferentialDenseDoubleImpl(x, y[0], J);
}

bool AbstractFunction<Eigen::VectorXd, double>::valueAndDifferentialSparseImpl(
	DomainArg x, CodomainArg y, SparseJacobianRef& J) const
{
	const int n = domainDimension();
	const int m = codomainDimension();
	// These checks alone would still admit sizes of 0, so the next test narrows them.
	if (!fitsDimension(x.size(), n) || !fitsDimension(y.size(), m) || !fitsDimension(J.cols(), n))
	{
		return false;
	}
	// J must be exactly m by n, compressed and storing all m * n entries, for its value array to
	// serve as the whole gradient; e.g. n = 3 needs exactly 3 stored entries. The cast keeps the
	// product from overflowing int.
	if (m <= 0 || J.rows() != m || n == 0 || !J.isCompressed() || J.nonZeros() != static_cast<Eigen::Index>(m) * n ||
		J.cols() != n || y.size() < 1)
	{
		return false;
	}
	DenseJacobianRef gradient(denseViewOfFullPattern(J));
	return valueAndDifferentialDenseDoubleImpl(x, y[0], gradient);
}

// Default that reports failure; nothing here calls it, since sparse requests go through the dense
// hook.
bool AbstractFunction<Eigen::VectorXd, double>::valueAndDifferentialSparseDoubleImpl(DomainArg, double&, SparseJacobianRef&) const
{
	return false;
}

bool AbstractFunction<Eigen::VectorXd, double>::value(const double* x, int n, double& y) const
{
	// The Map views the caller's array in place, with the length the caller gives.
	const Eigen::Ref<const Eigen::VectorXd> point(Eigen::Map<const Eigen::VectorXd>(x, n));
	return valueDoubleImpl(point, y);
}

bool AbstractFunction<Eigen::VectorXd, double>::value(Eigen::Ref<const Eigen::VectorXd> x, double& y) const
{
	return valueDoubleImpl(x, y);
}

bool AbstractFunction<Eigen::VectorXd, double>::valueAndDifferential(const double* x, int n, double& y, double* gradient) const
{
	const Eigen::Ref<const Eigen::VectorXd> point(Eigen::Map<const Eigen::VectorXd>(x, n));
	// A 1-by-n view with outer stride n, so gradient entry j lands at gradient[j].
	DenseJacobianRef gradientView(DenseJacobianMap(gradient, 1, n, Eigen::OuterStride<>(n)));
	return valueAndDifferentialDenseDoubleImpl(point, y, gradientView);
}

bool AbstractFunction<Eigen::VectorXd, double>::valueAndDifferential(
	Eigen::Ref<const Eigen::VectorXd> x, double& y, DenseJacobianRef J) const
{
	return valueAndDifferentialDenseDoubleImpl(x, y, J);
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
