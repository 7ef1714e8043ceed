#pragma once

#include "Source/MotionPlanning/Optimization/AbstractFunctionRnToRm.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

/// Scalar functions R^n -> R. They are R^n -> R^1 functions for every user of the
/// vector layer (stacks, the finite-difference check, the raw-array entries with
/// m = 1) and implement the scalar operations below.
template <>
class AbstractFunction<Eigen::VectorXd, double> : public AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>
{
public:
	using Vector = AbstractFunction<Eigen::VectorXd, Eigen::VectorXd>;
	using Vector::value;
	using Vector::valueAndDifferential;

	explicit AbstractFunction(int domainDimension);

	DifferentialType differentialType() const override;
	/// One row with every entry stored.
	SparseMatrix differentialSparsityStructure() const override;
	/// The double 1.0.
	Any codomainBufferImpl() const override;

	bool valueImpl(DomainArg x, CodomainArg y) const override;
	bool valueAndDifferentialDenseImpl(DomainArg x, CodomainArg y, DenseJacobianRef& J) const override;
	/// Through the dense operation on J's value array; J must store its full single row.
	bool valueAndDifferentialSparseImpl(DomainArg x, CodomainArg y, SparseJacobianRef& J) const override;

	virtual bool valueDoubleImpl(DomainArg x, double& y) const = 0;
	virtual bool valueAndDifferentialDenseDoubleImpl(DomainArg x, double& y, DenseJacobianRef& J) const = 0;
	virtual bool valueAndDifferentialSparseDoubleImpl(DomainArg x, double& y, SparseJacobianRef& J) const;

	/// Scalar entries: no dimension check, no counting, no timing.
	bool value(const double* x, int n, double& y) const;
	bool value(Eigen::Ref<const Eigen::VectorXd> x, double& y) const;
	bool valueAndDifferential(const double* x, int n, double& y, double* gradient) const;
	bool valueAndDifferential(Eigen::Ref<const Eigen::VectorXd> x, double& y, DenseJacobianRef J) const;
};

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
